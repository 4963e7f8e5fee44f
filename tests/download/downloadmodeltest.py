"""Tests scripts/download-model against a small HTTP server on the loopback address.

Usage: python3 downloadmodeltest.py PATH-TO-download-model
"""

import hashlib
import http.server
import os
import socket
import subprocess
import sys
import tempfile
import threading
import unittest

SCRIPT = None

# A file that passes for a model: the GGML magic, then enough bytes for a few reads.
MODEL_BYTES = b"lmgg" + bytes((i * 7 + 3) % 256 for i in range(300_000))


class Handler(http.server.BaseHTTPRequestHandler):
    files = {}
    requests = []

    def do_GET(self):
        Handler.requests.append(self.path)
        name = self.path.rsplit("/", 1)[-1]
        if name == "ggml-small.bin":
            # Promises more than it sends, then hangs up: a transfer cut short.
            self.send_response(200)
            self.send_header("Content-Length", str(len(MODEL_BYTES)))
            self.end_headers()
            self.wfile.write(MODEL_BYTES[:1000])
            self.wfile.flush()
            self.close_connection = True
            return
        body = Handler.files.get(name)
        if body is None:
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class DownloadModelTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        cls.base_url = "http://127.0.0.1:%d/models" % cls.server.server_address[1]
        cls.thread = threading.Thread(target=cls.server.serve_forever, daemon=True)
        cls.thread.start()

    @classmethod
    def tearDownClass(cls):
        cls.server.shutdown()
        cls.server.server_close()

    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.dir = os.path.join(self.tmp.name, "models")
        Handler.files = {}
        Handler.requests = []

    def tearDown(self):
        self.tmp.cleanup()

    def write_checksums(self, rows):
        path = os.path.join(self.tmp.name, "checksums")
        with open(path, "w") as f:
            f.write("# test models\n")
            for name, data in rows.items():
                digest = hashlib.sha256 if name.startswith("ggml-silero") else hashlib.sha1
                f.write("%s  %s\n" % (digest(data).hexdigest(), name))
        return path

    def run_script(self, *args, base_url=None, checksums=None, source_variable="VARUNDO_MODEL_SOURCE"):
        env = dict(os.environ)
        env.pop("VARUNDO_MODEL_BASE_URL", None)
        env.pop("VARUNDO_MODEL_CHECKSUMS", None)
        env[source_variable] = base_url or self.base_url
        if checksums is None:
            checksums = self.write_checksums({"ggml-%s.bin" % n: MODEL_BYTES for n in
                                              ["tiny", "tiny.en", "base.en", "small", "medium",
                                               "large", "silero-v6.2.0"]})
        if checksums:
            env["VARUNDO_MODEL_CHECKSUMS"] = checksums
        # A proxy in the environment must not see loopback traffic.
        env["no_proxy"] = env["NO_PROXY"] = "127.0.0.1,localhost"
        return subprocess.run(
            ["bash", SCRIPT, *args, "--dir", self.dir],
            env=env,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=120,
        )

    def models_dir(self):
        return sorted(os.listdir(self.dir)) if os.path.isdir(self.dir) else []

    def test_downloads_whole_file_under_catalogue_name(self):
        # name given -> file asked of the server; "large" is large-v3 upstream. The older name
        # of the address variable still works.
        for name, remote, variable in [
                ("tiny", "ggml-tiny.bin", "VARUNDO_MODEL_SOURCE"),
                ("large", "ggml-large-v3.bin", "VARUNDO_MODEL_SOURCE"),
                ("silero-v6.2.0", "ggml-silero-v6.2.0.bin", "VARUNDO_MODEL_BASE_URL")]:
            with self.subTest(name=name):
                Handler.files = {remote: MODEL_BYTES}
                Handler.requests = []
                result = self.run_script(name, source_variable=variable)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(Handler.requests, ["/models/" + remote])
                with open(os.path.join(self.dir, "ggml-%s.bin" % name), "rb") as f:
                    self.assertEqual(f.read(), MODEL_BYTES)
                self.assertNotIn("ggml-%s.bin.part" % name, self.models_dir())

    def test_several_names_and_an_existing_file_is_kept(self):
        os.makedirs(self.dir)
        with open(os.path.join(self.dir, "ggml-base.bin"), "wb") as f:
            f.write(b"lmgg kept")
        Handler.files = {"ggml-tiny.en.bin": MODEL_BYTES}
        result = self.run_script("base", "tiny.en")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(Handler.requests, ["/models/ggml-tiny.en.bin"])
        self.assertEqual(self.models_dir(), ["ggml-base.bin", "ggml-tiny.en.bin"])
        with open(os.path.join(self.dir, "ggml-base.bin"), "rb") as f:
            self.assertEqual(f.read(), b"lmgg kept")

    def test_failed_download_leaves_no_file(self):
        # model -> what the server does -> words the error must contain
        cases = [
            ("base.en", "answers 404", "HTTP 404"),
            ("small", "cuts the transfer short", "cut short"),
            ("medium", "serves a page that is no model", "checksum mismatch"),
        ]
        for name, what, message in cases:
            with self.subTest(server=what):
                Handler.files = {"ggml-medium.bin": b"<html>Sign in</html>"}
                result = self.run_script(name)
                self.assertNotEqual(result.returncode, 0)
                self.assertIn(message, result.stderr)
                self.assertIn(name, result.stderr)
                self.assertEqual(self.models_dir(), [])

    def test_built_in_table_is_checked(self):
        # Without VARUNDO_MODEL_CHECKSUMS the repository's table holds: the test bytes are not
        # the real base model.
        Handler.files = {"ggml-base.bin": MODEL_BYTES}
        result = self.run_script("base", checksums="")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("checksum mismatch", result.stderr)
        self.assertEqual(self.models_dir(), [])

    def test_name_without_checksum_is_not_downloaded(self):
        Handler.files = {"ggml-base.bin": MODEL_BYTES}
        result = self.run_script("base", checksums=self.write_checksums({"ggml-tiny.bin": b""}))
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("no checksum for ggml-base.bin", result.stderr)
        self.assertEqual(Handler.requests, [])

    def test_unreachable_server_fails_clearly(self):
        # A bound socket that does not listen: connections to it are refused.
        with socket.socket() as closed:
            closed.bind(("127.0.0.1", 0))
            url = "http://127.0.0.1:%d/models" % closed.getsockname()[1]
            result = self.run_script("tiny", base_url=url)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("cannot reach", result.stderr)
        self.assertEqual(self.models_dir(), [])

    def test_unknown_name_is_a_usage_error(self):
        Handler.files = {"ggml-tiny.bin": MODEL_BYTES}
        result = self.run_script("tiny", "huge")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown model huge", result.stderr)
        self.assertIn("tiny tiny.en base base.en small small.en medium medium.en large large-v1 "
                      "tiny-q5_1", result.stderr)
        self.assertIn("large-v3-turbo large-v3-turbo-q5_0 large-v3-turbo-q8_0 silero-v6.2.0",
                      result.stderr)
        self.assertEqual(Handler.requests, [])
        self.assertEqual(self.models_dir(), [])


if __name__ == "__main__":
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SCRIPT = sys.argv.pop(1)
    unittest.main(verbosity=2)
