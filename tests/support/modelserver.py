"""A small HTTP server on the loopback address for the model download tests.

Usage: python3 modelserver.py FOLDER
Serves the files of FOLDER under a path whose first part chooses the behaviour:
  /range/NAME     the file, with Range requests honoured (206, or 416 past the end)
  /norange/NAME   the file, always whole (200), whatever Range asks
  /redirect/NAME  a 302 to /range/NAME
  /cut/NAME       promises the whole file, sends half of it and hangs up
  /slow/NAME      answers after a pause and sends the file in small pieces
  /stall/NAME     sends a few bytes and then nothing for a long time
  /damaged/NAME   the file with one byte changed
  /huge/NAME      announces 10 TiB, sends the file and then nothing for a long time
  /nolength/NAME  the file without a Content-Length, ended by closing the connection
  anything else   404
Prints "port N" once it listens, then "GET PATH RANGE" for every request.
"""

import http.server
import os
import sys
import time


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    folder = "."

    def log_message(self, *args):
        pass

    def do_GET(self):
        try:
            self.answer()
        except (BrokenPipeError, ConnectionResetError):
            pass  # the client went away: a cancelled or stalled download

    def answer(self):
        print("GET %s %s" % (self.path, self.headers.get("Range", "-")), flush=True)
        parts = self.path.strip("/").split("/", 1)
        route, name = (parts + [""])[:2]
        path = os.path.join(Handler.folder, os.path.basename(name))
        if route == "redirect":
            self.send_response(302)
            self.send_header("Location", "/range/" + name)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        known = ("range", "norange", "cut", "slow", "stall", "damaged", "huge", "nolength")
        if route not in known or not name or not os.path.isfile(path):
            self.send_error(404)
            return
        with open(path, "rb") as f:
            data = f.read()
        if route == "damaged":
            data = data[:-1] + bytes([data[-1] ^ 0xFF])
        if route == "range" and self.headers.get("Range", "").startswith("bytes="):
            first = int(self.headers["Range"][6:].split("-")[0])
            if first >= len(data):
                self.send_response(416)
                self.send_header("Content-Range", "bytes */%d" % len(data))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return
            self.send_response(206)
            self.send_header("Content-Range", "bytes %d-%d/%d" % (first, len(data) - 1, len(data)))
            self.send_header("Content-Length", str(len(data) - first))
            self.end_headers()
            self.wfile.write(data[first:])
            return
        if route in ("huge", "nolength"):
            self.send_response(200)
            if route == "huge":
                self.send_header("Content-Length", str(10 * 1024 ** 4))
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(data)
            self.wfile.flush()
            if route == "huge":
                time.sleep(30)
            self.close_connection = True
            return
        if route == "slow":
            time.sleep(0.5)
        self.send_response(200)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        if route == "cut":
            self.wfile.write(data[: len(data) // 2])
            self.wfile.flush()
            self.close_connection = True
            return
        if route == "stall":
            self.wfile.write(data[:100])
            self.wfile.flush()
            time.sleep(30)
            self.close_connection = True
            return
        if route == "slow":
            piece = max(1, len(data) // 8)
            for start in range(0, len(data), piece):
                self.wfile.write(data[start : start + piece])
                self.wfile.flush()
                time.sleep(0.15)
            return
        self.wfile.write(data)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    Handler.folder = sys.argv[1]
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print("port %d" % server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
