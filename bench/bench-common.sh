# Shell parts the whole-process benchmarks share (sourced by run-transfer-bench and
# run-wan-bench): their tools, the Release build, the generated releases, nginx over HTTPS
# and HTTP/2 with a test authority, and launcher-cli in a launcher folder of its own.
# Expects `root` (the source tree) and `work` (the bench folder) to be set.

# aria2c and GNU time, installed when missing (as root).
bench_tools() {
  command -v aria2c >/dev/null && command -v /usr/bin/time >/dev/null && return
  [ "$(id -u)" -eq 0 ] && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq aria2 time python3 >/dev/null
  command -v aria2c >/dev/null || { echo "aria2c is missing (scripts/install-deps installs it)" >&2; exit 1; }
}

# bench_build <target...>: the Release build in build/bench, without tests and Qt.
bench_build() {
  cmake -S "$root" -B "$root/build/bench" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLAUNCHER_BENCH=ON \
    -DLAUNCHER_BUILD_TESTS=OFF -DLAUNCHER_WITH_QT=OFF >/dev/null
  cmake --build "$root/build/bench" --target "$@" >/dev/null
}

# bench_releases <release...>: generated once into $work/www.
bench_releases() {
  local release
  for release in "$@"; do
    if [ ! -f "$work/www/$release/version_map.txt" ]; then
      echo "generating release $release"
      python3 "$root/bench/make_release.py" "$release" "$work/www/$release"
    fi
  done
}

# bench_nginx <port> [extra http directives]: a test authority, a certificate for 127.0.0.1
# and nginx serving $work/www over HTTPS on <port> (HTTP/2, and HTTP/1.1 for clients that
# ask for it); stopped when the script exits.
bench_nginx() {
  local port=$1 extra=${2:-}
  "$root/tools/make-test-ca" "$work"
  mkdir -p "$work/logs" "$work/tmp"
  chmod 755 "$work"
  cat >"$work/nginx.conf" <<CONF
worker_processes 1;
pid $work/nginx.pid;
error_log $work/logs/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  client_body_temp_path $work/tmp;
  proxy_temp_path $work/tmp;
  fastcgi_temp_path $work/tmp;
  uwsgi_temp_path $work/tmp;
  scgi_temp_path $work/tmp;
  $extra
  server {
    listen 127.0.0.1:$port ssl http2;
    ssl_certificate $work/server.pem;
    ssl_certificate_key $work/server.key;
    root $work/www;
    sendfile on;
  }
}
CONF
  [ -f "$work/nginx.pid" ] && nginx -p "$work" -c "$work/nginx.conf" -s stop 2>/dev/null && sleep 0.5
  nginx -p "$work" -c "$work/nginx.conf"
  trap 'nginx -p "$work" -c "$work/nginx.conf" -s stop' EXIT
  sleep 0.5
}

# measure <command...>: prints "<seconds> <peak KiB> <user+system seconds>".
measure() {
  /usr/bin/time -f "%e %M %U %S" -o "$work/time.out" "$@" >/dev/null 2>"$work/last.err" || {
    echo "failed: $*" >&2; tail -5 "$work/last.err" >&2; }
  tail -1 "$work/time.out" | awk '{printf "%s %s %.2f\n", $1, $2, $3 + $4}'
}

# launcher-cli in a launcher folder of its own ($launcher), run through $cli with isolated user
# folders. The launcher's own map as published is the one in its folder: no launcher update
# runs first.
bench_launcher() {
  launcher="$work/launcher"
  mkdir -p "$launcher/save" "$work/home/config" "$work/home/data" "$work/home/cache"
  mkdir -p -m 700 "$work/home/run"
  cp "${LAUNCHER_CLI:-$root/build/bench/launcher-cli}" "$launcher/launcher-cli"
  cli="$work/launcher-cli-isolated"
  cat >"$cli" <<SH
#!/bin/sh
HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" \\
  XDG_CACHE_HOME="$work/home/cache" XDG_RUNTIME_DIR="$work/home/run" \\
  exec "$launcher/launcher-cli" --yes "\$@"
SH
  chmod +x "$cli"
  mkdir -p "$work/www/launcher"
  echo '{"version": {"md5": "1.0.0"}}' >"$launcher/launcher_version_map.txt"
  cp "$launcher/launcher_version_map.txt" "$work/www/launcher/launcher_version_map.txt"
}

# gate_for <release> <port>: the gate's static answer, naming the release's folder at
# https://127.0.0.1:<port>/ as the download address, and the launcher's settings pointing at it.
gate_for() {
  python3 - "$work" "$2" "$1" <<'PY'
import json, os, sys
work, port, release = sys.argv[1], sys.argv[2], sys.argv[3]
origin = "https://127.0.0.1:%s/" % port
folder = os.path.join(work, "www", "gate-" + release, "get")
os.makedirs(folder, exist_ok=True)
others = {"DlcAddr": [origin + "launcher/"], "PreDlcAddr": [origin + "predownload/"],
          "PatchOption": 0, "UseWebExtraParam": False}
with open(os.path.join(folder, "urls"), "w") as out:
    json.dump({"DlcAddr": [origin + release + "/"], "Others": json.dumps(others)}, out)
with open(os.path.join(work, "launcher", "save", "setting.json"), "w") as out:
    json.dump({"GateURLs": [origin + "gate-" + release + "/"], "TrackURL": origin + "track",
               "CaFile": os.path.join(work, "ca.pem")}, out)
PY
}

# lists_for <release> <base address> <out folder>: $work/<release>.curl (a curl config) and
# $work/<release>.aria (an aria2c input file) fetching every file of the release's map.
lists_for() {
  python3 - "$work/www/$1/version_map.txt" "$2" "$3" "$work/$1.curl" "$work/$1.aria" <<'PY'
import json, sys
entries = json.load(open(sys.argv[1]))
base, out = sys.argv[2], sys.argv[3]
with open(sys.argv[4], "w") as c, open(sys.argv[5], "w") as a:
    for key in entries:
        if key == "version":
            continue
        c.write('url = "%s%s"\noutput = "%s/curl/%s"\n' % (base, key, out, key))
        a.write("%s%s\n  out=%s\n" % (base, key, key))
PY
}

# release_bytes <release>: the bytes of its files.
release_bytes() {
  python3 -c 'import json,sys; print(sum(e["size"] for k, e in json.load(open(sys.argv[1])).items() if k != "version"))' \
    "$work/www/$1/version_map.txt"
}
