#!/usr/bin/env bash
# The Windows program as shipped: installed (stripped) afresh into a folder of its own, listed, and
# started under Wine with no DLL folder but that one. A missing DLL or platform plugin ends
# it at once; still running after three seconds means it came up (timeout's 124). Then its
# store is read back, and, where the build has the web view, the web view answers.
# Usage: deployed_start.sh BUILD_DIR WINE_RUN [web]
set -euo pipefail
build=$1
run=$2
web=${3:-}
deploy=$build/deploy-check
rm -rf "$deploy"
cmake --install "$build" --prefix "$deploy" --strip >/dev/null
cd "$deploy/bin"
find . -type f -printf '%P %s\n' | sort
echo "total: $(du -sb . | cut -f1) bytes ($(du -sh . | cut -f1))"

# The prefix is made (or found) first, so that the three seconds are the program's own.
WINEPATH='' "$run" --version >/dev/null
# Never the web view's default port, which another Tallivo on the machine may hold.
listen=()
if [ "$web" = web ]; then
    port=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    listen=(--listen "127.0.0.1:$port")
fi
rc=0
WINEPATH='' QT_QPA_PLATFORM=offscreen timeout 3 "$run" ./tallivo.exe --database sqlite:check.sqlite \
    "${listen[@]}" || rc=$?
[ "$rc" -eq 124 ] || {
    echo "deployed tallivo.exe ended with $rc under Wine"
    exit 1
}
echo "deployed tallivo.exe runs under Wine on the offscreen platform"
# The store it started is read back through the deployed SQLite driver.
WINEPATH='' "$run" ./tallivo.exe export --database sqlite:check.sqlite | grep -q '^match_no,' || {
    echo "deployed tallivo.exe cannot read its store back (SQL driver missing?)"
    exit 1
}
echo "deployed tallivo.exe exports its store"

[ "$web" = web ] || exit 0
# The web view from the same folder: its transport is compiled in (Boost.Beast), Qt Network
# comes from there too. The folder carries no TLS backend (tls/): the web view serves plain
# HTTP and nothing else in the program speaks TLS, so none is needed, and this proves it.
[ ! -e tls ] || {
    echo "the deployed folder carries TLS backends the program does not use"
    exit 1
}
for module in Qt6HttpServer.dll Qt6WebSockets.dll; do
    [ ! -e "$module" ] || {
        echo "the deployed folder carries $module, which the web view no longer uses"
        exit 1
    }
done
WINEPATH='' QT_QPA_PLATFORM=offscreen timeout 60 "$run" ./tallivo.exe --database sqlite:check.sqlite \
    "${listen[@]}" 2>web.log &
server=$!
answer=
for _ in $(seq 100); do
    if answer=$(exec 3<>"/dev/tcp/127.0.0.1/$port" &&
        printf 'GET /api/latest HTTP/1.1\r\nHost: 127.0.0.1:%s\r\n\r\n' "$port" >&3 &&
        timeout 5 cat <&3) 2>/dev/null; then
        break
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.3
done
kill "$server" 2>/dev/null || true
rc=0
wait "$server" || rc=$?
printf '%s\n' "$answer" | head -1 | grep -q '^HTTP/1.1 200' &&
    printf '%s\n' "$answer" | grep -q '"publication"' || {
    echo "the deployed tallivo.exe's web view did not answer /api/latest on 127.0.0.1:$port (ended with $rc)"
    printf '%s\n' "$answer" | head -5
    cat web.log
    exit 1
}
echo "deployed tallivo.exe's web view answers /api/latest: $(printf '%s\n' "$answer" | tail -1)"
