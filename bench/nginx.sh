# shellcheck shell=bash
# A real HTTP server for the benches, sourced by them: a daemon's answers and
# files served by nginx are never the slower side of a comparison, so every
# ratio measures the client.

# start_nginx <dir> <server block lines>: starts nginx on a free loopback port
# with a configuration generated in <dir> (pid, logs and temp files all kept
# there) and the given lines inside its server block. Sets nginx_pid and
# nginx_addr (host:port); the caller stops it with stop_nginx. Each request is
# logged to <dir>/access.log as "method uri status request-length".
start_nginx() {
  local dir=$1 lines=$2 port _
  mkdir -p "$dir/tmp"
  # A port that was free a moment ago may be taken before nginx binds it: try again.
  for _ in 1 2 3 4 5; do
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    cat >"$dir/nginx.conf" <<EOF
daemon off;
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
$( [ "$(id -u)" = 0 ] && echo "user $(id -un) $(id -gn);" )
events { worker_connections 64; }
http {
  types { application/json json; }
  default_type application/octet-stream;
  log_format bench '\$request_method \$uri \$status \$request_length';
  access_log $dir/access.log bench;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  sendfile on;
  keepalive_timeout 60s;
  # An upload answered by "return" is still read to its end, however long.
  client_max_body_size 0;
  lingering_time 1h;
  server {
    listen 127.0.0.1:$port;
$lines
  }
}
EOF
    nginx -p "$dir" -c "$dir/nginx.conf" 2>>"$dir/error.log" &
    nginx_pid=$!
    nginx_addr=127.0.0.1:$port
    for _ in $(seq 50); do
      curl -s -o /dev/null "http://$nginx_addr/" && return 0
      kill -0 "$nginx_pid" 2>/dev/null || break
      sleep 0.1
    done
    stop_nginx
  done
  echo "nginx did not start: $(cat "$dir/error.log")" >&2
  return 1
}

stop_nginx() {
  if [ -n "${nginx_pid:-}" ]; then
    kill "$nginx_pid" 2>/dev/null || true
    wait "$nginx_pid" 2>/dev/null || true
  fi
  nginx_pid=
}
