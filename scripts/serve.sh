#!/usr/bin/env bash
# Serves the web build of Tablets on this machine only: bash scripts/serve.sh [FOLDER] [PORT]
# (defaults build-web/app and 8000), then open http://127.0.0.1:PORT/tablets.html.
#
# The page runs threads, which browsers allow only to pages served with the headers
# Cross-Origin-Opener-Policy: same-origin and Cross-Origin-Embedder-Policy: require-corp: this server
# sends them with every answer, and .wasm files as application/wasm.
set -euo pipefail

folder="${1:-build-web/app}"
port="${2:-8000}"

if ! command -v python3 >/dev/null 2>&1; then
    echo "serve.sh: python3 is needed (sudo apt-get install python3)" >&2
    exit 1
fi
if [ ! -d "$folder" ]; then
    echo "serve.sh: no folder '$folder': build the page first (see the README's \"In a browser\")" >&2
    exit 1
fi
if [ ! -f "$folder/tablets.html" ]; then
    echo "serve.sh: note: '$folder' holds no tablets.html (the page is built by the README's \"In a browser\")" >&2
fi
if ! [[ "$port" =~ ^[0-9]+$ ]] || [ "$port" -lt 1 ] || [ "$port" -gt 65535 ]; then
    echo "serve.sh: the port must be a number from 1 to 65535, not '$port'" >&2
    exit 1
fi

exec python3 - "$folder" "$port" <<'PY'
import errno
import functools
import http.server
import sys

folder, port = sys.argv[1], int(sys.argv[2])


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map)
    extensions_map.update({".wasm": "application/wasm", ".js": "text/javascript", ".html": "text/html"})

    def end_headers(self):
        self.send_header("Cross-Origin-Opener-Policy", "same-origin")
        self.send_header("Cross-Origin-Embedder-Policy", "require-corp")
        self.send_header("Cross-Origin-Resource-Policy", "same-origin")
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True


try:
    server = Server(("127.0.0.1", port), functools.partial(Handler, directory=folder))
except OSError as e:
    reason = "it is in use by another program" if e.errno == errno.EADDRINUSE else e.strerror
    print(f"serve.sh: cannot listen on 127.0.0.1:{port}: {reason}", file=sys.stderr)
    sys.exit(1)
print(f"Serving {folder} at http://127.0.0.1:{port}/tablets.html (Ctrl+C stops)", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
