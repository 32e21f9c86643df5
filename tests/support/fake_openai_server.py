#!/usr/bin/python3
"""A scripted stand-in for an OpenAI-compatible chat-completion service.

Start:   /usr/bin/python3 fake_openai_server.py [--port N]
         Listens on 127.0.0.1 only (port 0, the default, picks a free port),
         prints the port on the first line of standard output, and serves until
         its standard input reaches end of file (so it dies with the test that
         started it) or until POST /_fake/quit.

Service: every request outside /_fake/ is recorded and answered with the
         current reply (default: 200 with a chat completion whose only choice
         has empty content). Use base URL http://127.0.0.1:PORT/v1.

Control (GET or POST, on the same port):
  /_fake/reply       body: a JSON object that becomes the reply to every later
                     request; members, all optional:
                       "status"       HTTP status (200)
                       "content"      text of the only choice of a chat completion
                       "choices"      list of texts, one choice each (wins over content)
                       "body"         raw body text (wins over both)
                       "content_type" ("application/json")
                       "delay"        seconds to wait before answering (float)
                       "pad_to"       grow a JSON object body with a "pad" member
                                      to exactly this many bytes
                       "chunked"      true: send the body in chunks, without a length
  /_fake/last/head   the last recorded request line and header lines, raw
  /_fake/last/body   the last recorded request body, raw bytes
  /_fake/count       how many requests have been recorded, as decimal text
  /_fake/quit        ends the server
"""

import argparse
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reply = {}
        self.count = 0
        self.last_head = b""
        self.last_body = b""


STATE = State()


def completion(texts):
    choices = [
        {"index": i, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}
        for i, text in enumerate(texts)
    ]
    return json.dumps({"id": "chatcmpl-fake", "object": "chat.completion", "created": 0,
                       "model": "fake", "choices": choices,
                       "usage": {"prompt_tokens": 1, "completion_tokens": 1, "total_tokens": 2}})


def reply_body(spec):
    if "body" in spec:
        body = spec["body"].encode("utf-8")
    elif "choices" in spec:
        body = completion(spec["choices"]).encode("utf-8")
    else:
        body = completion([spec.get("content", "")]).encode("utf-8")
    pad_to = spec.get("pad_to")
    if pad_to is not None:
        frame = body[:-1] + b',"pad":""}'
        body = body[:-1] + b',"pad":"' + b"x" * (pad_to - len(frame)) + b'"}'
    return body


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, body, content_type="text/plain; charset=utf-8", chunked=False):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if chunked:
                self.send_header("Transfer-Encoding", "chunked")
            else:
                self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            if chunked:
                for at in range(0, len(body), 65536):
                    piece = body[at:at + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            else:
                self.wfile.write(body)
            self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            self.close_connection = True

    def control(self, body):
        name = self.path[len("/_fake/"):]
        with STATE.lock:
            if name == "reply":
                STATE.reply = json.loads(body.decode("utf-8") or "{}")
                return self.send(200, b"ok")
            if name == "last/head":
                return self.send(200, STATE.last_head)
            if name == "last/body":
                return self.send(200, STATE.last_body, "application/octet-stream")
            if name == "count":
                return self.send(200, str(STATE.count).encode())
        if name == "quit":
            self.send(200, b"bye")
            os._exit(0)
        self.send(404, b"unknown control path")

    def serve(self, body):
        head = self.raw_requestline + b"".join(
            f"{k}: {v}\r\n".encode("latin-1") for k, v in self.headers.items())
        with STATE.lock:
            STATE.count += 1
            STATE.last_head = head
            STATE.last_body = body
            spec = dict(STATE.reply)
        time.sleep(float(spec.get("delay", 0)))
        self.send(int(spec.get("status", 200)), reply_body(spec),
                  spec.get("content_type", "application/json"), bool(spec.get("chunked")))

    def handle_any(self):
        body = self.read_body()
        if self.path.startswith("/_fake/"):
            self.control(body)
        else:
            self.serve(body)

    do_GET = handle_any
    do_POST = handle_any
    do_PUT = handle_any
    do_DELETE = handle_any


def quit_on_stdin_eof():
    sys.stdin.buffer.read()
    os._exit(0)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--port", type=int, default=0)
    args = parser.parse_args()
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=quit_on_stdin_eof, daemon=True).start()
    server.serve_forever()


if __name__ == "__main__":
    main()
