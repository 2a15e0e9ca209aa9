#!/usr/bin/env bash
# Runs the README's two commands on a bare Debian 12, as a new user would: a minimal root
# (debootstrap --variant=minbase, built once and kept under the cache folder) is copied,
# the current commit is cloned into it, and inside it the run command must start Tallivo
# on the offscreen platform and keep it running for 3 s, then the test command must pass
# (with TALLIVO_TEST_SCOPE=quick, so that every install step runs but not every suite).
# Needs root. A green run on a developer's machine cannot show a missing install step;
# this can.
#
# Environment: TALLIVO_FRESH_CACHE (default /var/cache/tallivo-fresh), TALLIVO_FRESH_JOBS
# (parallel build jobs inside, default 4), TALLIVO_TEST_SCOPE (default quick).
set -euo pipefail
cd "$(dirname "$0")/.."
checkout=$PWD

[ "$(id -u)" -eq 0 ] || { echo "fresh-check: needs root (chroot, mount, debootstrap)" >&2; exit 1; }
scripts/deps.sh debootstrap debian-archive-keyring git

cache=${TALLIVO_FRESH_CACHE:-/var/cache/tallivo-fresh}
jobs=${TALLIVO_FRESH_JOBS:-4}
scope=${TALLIVO_TEST_SCOPE:-quick}
logs=$checkout/build/fresh-check
mkdir -p "$cache/apt-archives" "$logs"
started=$SECONDS

# The Debian mirror this machine's apt uses for a suite, from one-line or deb822 sources:
# only Debian's own registry is reachable here, through whatever mirror apt is set up with.
mirror_for() {
    local suite=$1
    {
        cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
            sed -E 's/\[[^]]*\]//' |
            awk -v s="$suite" '$1 == "deb" { for (i = 3; i <= NF; i++) if ($i == s) print $2 }'
        # One file at a time: a stanza ends with its file.
        awk -v s="$suite" 'BEGIN { RS = ""; FS = "\n" }
                { uri = ""; hit = 0; deb = 0; off = 0
                  for (i = 1; i <= NF; i++) {
                      line = $i
                      if (sub(/^URIs:[ \t]*/, "", line)) { split(line, u, /[ \t]+/); uri = u[1] }
                      else if (sub(/^Suites:[ \t]*/, "", line)) {
                          n = split(line, ss, /[ \t]+/)
                          for (j = 1; j <= n; j++) if (ss[j] == s) hit = 1
                      } else if (sub(/^Types:[ \t]*/, "", line)) {
                          if (line ~ /(^|[ \t])deb([ \t]|$)/) deb = 1
                      } else if (line ~ /^Enabled:[ \t]*no/) off = 1
                  }
                  if (uri != "" && hit && deb && !off) print uri }' /etc/apt/sources.list.d/*.sources 2>/dev/null
    } | head -n 1
}

mirror=$(mirror_for bookworm)
[ -n "$mirror" ] || { echo "fresh-check: no apt source for bookworm on this machine" >&2; exit 1; }
updates=$(mirror_for bookworm-updates)
security=$(mirror_for bookworm-security)

# The pristine root, rebuilt when a month old so that it stays close to a new install.
base=$cache/bookworm-minbase
if [ -d "$base" ] && [ -n "$(find "$base" -maxdepth 0 -mtime +30)" ]; then
    rm -rf "$base"
fi
if [ ! -d "$base" ]; then
    echo "fresh-check: debootstrap --variant=minbase bookworm from $mirror"
    rm -rf "$base.partial"
    debootstrap --variant=minbase bookworm "$base.partial" "$mirror" >"$logs/debootstrap.log" 2>&1 ||
        { tail -n 20 "$logs/debootstrap.log"; exit 1; }
    mv "$base.partial" "$base"
fi

root=$(mktemp -d "$cache/root.XXXXXX")
app=
mounts=()
mount_in() { # mount arguments..., target inside the root last
    local target=$root${*: -1}
    mkdir -p "$target"
    mount "${@:1:$#-1}" "$target"
    mounts+=("$target")
}
cleanup() {
    local rc=$? pid i
    [ -z "$app" ] || kill "$app" 2>/dev/null || true
    # Whatever the commands left running in the root (a server, a build) was started
    # here; each is ended by its id.
    for pid in /proc/[0-9]*; do
        [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] && kill -9 "${pid#/proc/}" 2>/dev/null
    done
    sleep 0.5
    for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
        umount -R "${mounts[i]}" 2>/dev/null || umount -R -l "${mounts[i]}" || true
    done
    # Never delete through a mount that is still there: that would delete the host's files.
    if grep -q " $root/" /proc/mounts; then
        echo "fresh-check: mounts left under $root, not removed" >&2
    else
        rm -rf "$root"
    fi
    exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

cp -a "$base/." "$root/"
chmod 755 "$root"
mount_in -t proc proc /proc
mount_in -t sysfs sysfs /sys
# /dev with what is mounted under it (/dev/pts, /dev/shm); as a slave, so that nothing
# mounted or unmounted here ever reaches the host's /dev.
mount_in --rbind /dev /dev
mount --make-rslave "$root/dev"
# Downloaded packages are kept between runs; every run still installs them afresh.
mount_in --bind "$cache/apt-archives" /var/cache/apt/archives
cp /etc/resolv.conf "$root/etc/resolv.conf"
{
    echo "deb $mirror bookworm main"
    [ -z "$updates" ] || echo "deb $updates bookworm-updates main"
    [ -z "$security" ] || echo "deb $security bookworm-security main"
} >"$root/etc/apt/sources.list"
# The certificate authorities this machine added for its own network (a site's proxy, say)
# are trusted inside as well, as on any machine set up for that network: ca-certificates
# takes them in when it is installed. Node reads no system store, so npm is pointed at the
# bundle as it is here.
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
    mkdir -p "$root/usr/local/share/ca-certificates"
    cp /usr/local/share/ca-certificates/*.crt "$root/usr/local/share/ca-certificates/"
fi
npm_cafile=$( (command -v npm >/dev/null && npm config get cafile 2>/dev/null) || true)
case $npm_cafile in /*) echo "cafile=$npm_cafile" >"$root/etc/npmrc" ;; esac
# As in any image built in a chroot: packages must not start services.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"

commit=$(git rev-parse HEAD)
git diff --quiet HEAD || echo "fresh-check: uncommitted changes are not part of the check"
git clone -q --no-checkout "$checkout" "$root/root/tallivo"
git -C "$root/root/tallivo" checkout -q --detach "$commit"
echo "fresh-check: commit $(git rev-parse --short HEAD) in a bare Debian 12 root"

# A login's bare environment; followed by VAR=value... and the command.
inside=(chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb CMAKE_BUILD_PARALLEL_LEVEL="$jobs"
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    ${NODE_EXTRA_CA_CERTS:+NODE_EXTRA_CA_CERTS="$NODE_EXTRA_CA_CERTS"})

# The run command: it installs what it needs, builds and starts Tallivo; once the process
# is Tallivo itself (every step execs the next, so the id stays the same) it must still be running three seconds later.
step=$SECONDS
"${inside[@]}" QT_QPA_PLATFORM=offscreen bash -c 'cd /root/tallivo && exec scripts/run.sh' \
    >"$logs/run.log" 2>&1 &
app=$!
binary=$root/root/tallivo/build/default/app/tallivo
deadline=$((SECONDS + 1800))
until [ "$(readlink "/proc/$app/exe" 2>/dev/null)" = "$binary" ]; do
    if ! kill -0 "$app" 2>/dev/null || [ "$SECONDS" -ge "$deadline" ]; then
        tail -n 30 "$logs/run.log"
        echo "fresh-check: the run command did not start Tallivo (log: $logs/run.log)"
        exit 1
    fi
    sleep 1
done
sleep 3
if ! kill -0 "$app" 2>/dev/null; then
    tail -n 30 "$logs/run.log"
    echo "fresh-check: Tallivo ended within 3 s of starting (log: $logs/run.log)"
    exit 1
fi
kill "$app"
wait "$app" 2>/dev/null || true
app=
echo "fresh-check: run command started Tallivo, still running after 3 s ($((SECONDS - step)) s)"

# The test command, whose last line is its tally.
step=$SECONDS
rc=0
"${inside[@]}" TALLIVO_TEST_SCOPE="$scope" bash -c 'cd /root/tallivo && scripts/test.sh' \
    >"$logs/test.log" 2>&1 || rc=$?
tally=$(tail -n 1 "$logs/test.log")
if [ "$rc" -ne 0 ] || ! [[ $tally =~ ^tests:\ [0-9]+\ passed,\ 0\ failed$ ]]; then
    tail -n 40 "$logs/test.log"
    echo "fresh-check: the test command failed with $rc (log: $logs/test.log)"
    exit 1
fi
echo "fresh-check: test command ($scope) $tally ($((SECONDS - step)) s)"
echo "fresh-check: passed in $((SECONDS - started)) s"
