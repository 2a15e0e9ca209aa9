"""A throwaway PostgreSQL 15 server for the tests: Debian's initdb and pg_ctl, a unix socket
in a temporary folder and 127.0.0.1 on a free port, a role with a password, and stopped
(with its folder removed) when the block ends, however it ends.

    with PostgresServer() as pg:
        pg.url             # postgresql://tallivo@127.0.0.1:PORT/tallivo
        pg.env             # PGPASSFILE pointing at the role's password

A server shared by several tests (postgres_fixture.py) is made with create(), described in a
file with save(), reached again from another process with attach(), and ended with remove().
"""
import json
import os
import pwd
import re
import shutil
import socket
import subprocess
import tempfile

BIN = "/usr/lib/postgresql/15/bin"
PASSWORD = "s3cret-not-in-logs"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PostgresServer:
    def __init__(self, folder=None, port=None):
        self.folder = folder or tempfile.mkdtemp(prefix="tallivo-pg-")
        self.data = os.path.join(self.folder, "data")
        self.socket_dir = os.path.join(self.folder, "socket")
        self.log = os.path.join(self.folder, "server.log")
        self.port = port or free_port()
        self.url = f"postgresql://tallivo@127.0.0.1:{self.port}/tallivo"
        self.passfile = os.path.join(self.folder, "pgpass")
        self.env = dict(os.environ, PGPASSFILE=self.passfile)
        self.env.pop("PGPASSWORD", None)
        self.running = False

    @classmethod
    def attach(cls, address):
        """The server another process made and saved to address; running."""
        with open(address) as f:
            saved = json.load(f)
        server = cls(saved["folder"], saved["port"])
        server.running = True
        return server

    def save(self, address):
        with open(address, "w") as f:
            json.dump({"folder": self.folder, "port": self.port, "url": self.url}, f)

    def as_server_user(self, *command, check=True):
        # initdb refuses to run as root; the server's files belong to the postgres user.
        if os.getuid() == 0:
            command = ("runuser", "-u", "postgres", "--") + command
        return subprocess.run(command, check=check, capture_output=True, text=True)

    def psql(self, sql, database="postgres"):
        return self.as_server_user(f"{BIN}/psql", "-h", self.socket_dir, "-p", str(self.port),
                                   "-U", "postgres", "-d", database, "-v", "ON_ERROR_STOP=1",
                                   "-qAtc", sql).stdout

    def database(self, name):
        """A new, empty database of the role's named after name (made again if there was
        one); its URL."""
        database = "tallivo_" + re.sub(r"[^a-z0-9_]", "_", name.lower())
        self.psql(f'DROP DATABASE IF EXISTS "{database}" WITH (FORCE)')
        self.psql(f'CREATE DATABASE "{database}" OWNER tallivo')
        return f"postgresql://tallivo@127.0.0.1:{self.port}/{database}"

    def start(self):
        self.as_server_user(f"{BIN}/pg_ctl", "-D", self.data, "-l", self.log, "-w", "-o",
                            f"-k {self.socket_dir} -p {self.port} "
                            "-c listen_addresses=127.0.0.1", "start")
        self.running = True

    def stop(self):
        if self.running:
            self.as_server_user(f"{BIN}/pg_ctl", "-D", self.data, "-m", "fast", "-w", "stop",
                                check=False)
            self.running = False

    def create(self):
        try:
            os.makedirs(self.socket_dir)
            if os.getuid() == 0:
                user = pwd.getpwnam("postgres")
                for path in (self.folder, self.socket_dir):
                    os.chown(path, user.pw_uid, user.pw_gid)
            self.as_server_user(f"{BIN}/initdb", "-D", self.data, "-U", "postgres",
                                "--auth-local=trust", "--auth-host=scram-sha-256",
                                "--no-sync", "-E", "UTF8", "--locale=C.UTF-8")
            self.start()
            self.psql(f"CREATE ROLE tallivo LOGIN PASSWORD '{PASSWORD}'")
            self.psql("CREATE DATABASE tallivo OWNER tallivo")
            # Every database of the role's: a shared server gives each test one.
            with open(self.passfile, "w") as f:
                f.write(f"127.0.0.1:{self.port}:*:tallivo:{PASSWORD}\n")
            os.chmod(self.passfile, 0o600)
            return self
        except BaseException:
            self.remove()
            raise

    def remove(self):
        self.stop()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self.create()

    def __exit__(self, *exc):
        self.remove()
        return False
