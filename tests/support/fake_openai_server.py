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
         A request whose JSON body has "stream": true gets the content as an
         event stream (chunked), unless the reply is a raw body or an error
         status or says "ignore_stream".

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
                       "headers"      object of extra response headers
                       "refuse"       list of request members refused the way
                                      OpenAI's reasoning models do, with a 400
                                      naming them: "max_tokens", "temperature"
                                      (any value but 1), "stream" (when true),
                                      "stream_options" (when sent),
                                      "enable_thinking" (unless false, when not
                                      streaming: DashScope's own error body);
                                      "refuse_by" "param" (default) or "message"
                                      says where the error object names it,
                                      "bigmodel" answers BigModel's body (a
                                      code "1214" and the name in the message),
                                      "bigmodel_bare" BigModel's body that
                                      names nothing: code "refuse_code"
                                      ("1210" or "1214"; "1210")
                       "first"        list of reply objects for the first requests
                                      after this reply was set, one each; later
                                      requests get this reply
                       "reasoning"    text the model thinks before its content:
                                      message.reasoning_content, or in a stream
                                      delta.reasoning_content before the content
                       "reasoning_field" the member it comes in ("reasoning_content")
                       "usage"        [prompt, completion] tokens: the completion's
                                      "usage", or a last chunk of a stream that
                                      asked for it with stream_options
                       "replace"      list of [text, hex bytes]: each text in the
                                      body as sent becomes those raw bytes (for
                                      invalid UTF-8)
                     members for an event stream:
                       "event_chars"  characters of content per event (8)
                       "finish_reason" of the last chunk ("stop"); null: none
                       "done"         false: no "data: [DONE]" at the end
                       "stream_error" an error object sent as an event after the content
                       "ignore_stream" true: answer a plain JSON completion
                       "write_size"   bytes per write, or [min, max] chosen at random (all at once)
                       "pause"        seconds to wait between writes (0)
                       "cut_after"    bytes of the body after which the connection
                                      is dropped, without the chunked ending
  /_fake/models      body: a JSON object for GET .../models, the model list
                     (recorded like any request); members, all optional:
                       "ids"          model ids listed ([])
                       "status"       HTTP status (200); not 200: an OpenAI-style
                                      error object instead of the list
                       "body"         raw body text (wins over the rest)
  /_fake/no_key      body "true": a server that takes no key; a request that
                     carries an Authorization header is answered 401 naming
                     it. "false" (the default): any key or none is fine
  /_fake/last/head   the last recorded request line and header lines, raw
  /_fake/last/body   the last recorded request body, raw bytes
  /_fake/count       how many requests have been recorded, as decimal text
  /_fake/bodies      the bodies of all recorded requests, as a JSON list of texts
  /_fake/tls         starts an HTTPS listener that serves as the plain one does,
                     with a fresh self-signed certificate for 127.0.0.1 that no
                     client trusts (made by openssl); answers its port
  /_fake/quit        ends the server
"""

import argparse
import json
import os
import random
import ssl
import subprocess
import sys
import tempfile
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer


class State:
    def __init__(self):
        self.lock = threading.Lock()
        self.reply = {}
        self.models = {}
        self.no_key = False
        self.count = 0
        self.last_head = b""
        self.last_body = b""
        self.bodies = []
        self.served = 0  # requests since the reply was set


STATE = State()


def usage(spec):
    prompt, answer = spec.get("usage", [1, 1])
    return {"prompt_tokens": prompt, "completion_tokens": answer, "total_tokens": prompt + answer}


def completion(spec, texts):
    choices = [
        {"index": i, "message": {"role": "assistant", "content": text}, "finish_reason": "stop"}
        for i, text in enumerate(texts)
    ]
    if "reasoning" in spec:
        field = spec.get("reasoning_field", "reasoning_content")
        choices[0]["message"][field] = spec["reasoning"]
    return json.dumps({"id": "chatcmpl-fake", "object": "chat.completion", "created": 0,
                       "model": "fake", "choices": choices, "usage": usage(spec)})


def reply_body(spec):
    if "body" in spec:
        body = spec["body"].encode("utf-8")
    elif "choices" in spec:
        body = completion(spec, spec["choices"]).encode("utf-8")
    else:
        body = completion(spec, [spec.get("content", "")]).encode("utf-8")
    pad_to = spec.get("pad_to")
    if pad_to is not None:
        frame = body[:-1] + b',"pad":""}'
        body = body[:-1] + b',"pad":"' + b"x" * (pad_to - len(frame)) + b'"}'
    return body


def stream_events(reply, request):
    """The events of a stream one by one, as a service makes them."""
    text = reply["choices"][0] if "choices" in reply else reply.get("content", "")
    size = max(1, int(reply.get("event_chars", 8)))
    field = reply.get("reasoning_field", "reasoning_content")
    reasoning = reply.get("reasoning", "")
    def event(obj):
        return b"data: " + json.dumps(obj).encode("utf-8") + b"\n\n"
    def chunk(delta, reason=None):
        return event({"id": "chatcmpl-fake", "object": "chat.completion.chunk", "created": 0,
                      "model": "fake",
                      "choices": [{"index": 0, "delta": delta, "finish_reason": reason}]})
    yield chunk({"role": "assistant", "content": ""})
    for at in range(0, len(reasoning), size):
        yield chunk({"content": None, field: reasoning[at:at + size]})
    for at in range(0, len(text), size):
        yield chunk({"content": text[at:at + size]})
    if "stream_error" in reply:
        yield event({"error": reply["stream_error"]})
    else:
        yield chunk({}, reply.get("finish_reason", "stop"))
    options = request.get("stream_options")
    if "usage" in reply and isinstance(options, dict) and options.get("include_usage"):
        yield event({"id": "chatcmpl-fake", "object": "chat.completion.chunk", "created": 0,
                     "model": "fake", "choices": [], "usage": usage(reply)})
    if reply.get("done", True):
        yield b"data: [DONE]\n\n"


def stream_parts(reply, request):
    """The stream's bytes, made while they are sent (a 14 MiB stream made
    whole first would keep the client waiting a tenth of a second for its
    first byte); made whole only when they are to be mended or cut."""
    parts = stream_events(reply, request)
    if "replace" in reply:
        parts = [raw_bytes(reply, b"".join(parts))]
    cut = reply.get("cut_after")
    if cut is not None:
        parts = [b"".join(parts)[:cut]]
    return parts


# BigModel's own words when it does not say which parameter is wrong.
BIGMODEL_BARE = {"1210": "API 调用参数有误，请检查文档。", "1214": "输入的请求参数非法，请检查文档。"}


def refusal(spec, request):
    by_message = spec.get("refuse_by") in ("message", "bigmodel", "bigmodel_bare")
    for name in spec.get("refuse", []):
        if name == "max_tokens" and "max_tokens" in request:
            message = ("Unsupported parameter: 'max_tokens' is not supported with this model. "
                       "Use 'max_completion_tokens' instead.")
        elif name == "temperature" and request.get("temperature", 1) != 1:
            message = ("Unsupported value: 'temperature' does not support %s with this model. "
                       "Only the default (1) value is supported." % request["temperature"])
        elif name == "stream" and request.get("stream") is True:
            message = ("Unsupported value: 'stream' does not support true with this model. "
                       "Supported values are: false.")
        elif name == "stream_options" and "stream_options" in request:
            message = "Unrecognized request argument supplied: stream_options"
        elif (name == "enable_thinking" and request.get("stream") is not True
              and request.get("enable_thinking") is not False):
            error = {"code": "invalid_parameter_error", "param": None,
                     "message": ("parameter.enable_thinking must be set to false for "
                                 "non-streaming calls"),
                     "type": "invalid_request_error"}
            return json.dumps({"error": error, "request_id": "fake"}).encode("utf-8")
        else:
            continue
        if spec.get("refuse_by") == "bigmodel":
            error = {"code": "1214", "message": name + "参数非法。请检查文档。"}
        elif spec.get("refuse_by") == "bigmodel_bare":
            code = spec.get("refuse_code", "1210")
            error = {"code": code, "message": BIGMODEL_BARE[code]}
        else:
            error = {"message": message, "type": "invalid_request_error",
                     "param": None if by_message else name, "code": "unsupported_parameter"}
        return json.dumps({"error": error}, ensure_ascii=False).encode("utf-8")
    return None


def raw_bytes(spec, body):
    for text, hex_bytes in spec.get("replace", []):
        body = body.replace(text.encode("utf-8"), bytes.fromhex(hex_bytes))
    return body


def writes(reply, parts):
    """The bytes of `parts` in writes of "write_size" bytes (one write without
    it), each handed on as soon as it is full."""
    size = reply.get("write_size")
    if size is None:
        yield b"".join(parts)
        return
    rng = random.Random(11)
    def next_size():
        return rng.randint(size[0], size[1]) if isinstance(size, list) else int(size)
    want = next_size()
    held = bytearray()
    for part in parts:
        held += part
        while len(held) >= want:
            yield bytes(held[:want])
            del held[:want]
            want = next_size()
    if held:
        yield bytes(held)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, format, *args):
        pass

    def read_body(self):
        length = int(self.headers.get("Content-Length") or 0)
        return self.rfile.read(length) if length else b""

    def send(self, status, body, content_type="text/plain; charset=utf-8", chunked=False,
             headers=None):
        try:
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            for name, value in (headers or {}).items():
                self.send_header(name, str(value))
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
        if name == "tls":
            return self.send(200, str(start_untrusted_tls()).encode())
        with STATE.lock:
            if name == "reply":
                STATE.reply = json.loads(body.decode("utf-8") or "{}")
                STATE.served = 0
                return self.send(200, b"ok")
            if name == "models":
                STATE.models = json.loads(body.decode("utf-8") or "{}")
                return self.send(200, b"ok")
            if name == "no_key":
                STATE.no_key = body.strip() == b"true"
                return self.send(200, b"ok")
            if name == "last/head":
                return self.send(200, STATE.last_head)
            if name == "last/body":
                return self.send(200, STATE.last_body, "application/octet-stream")
            if name == "count":
                return self.send(200, str(STATE.count).encode())
            if name == "bodies":
                texts = [b.decode("utf-8", "replace") for b in STATE.bodies]
                return self.send(200, json.dumps(texts).encode("utf-8"), "application/json")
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
            STATE.bodies.append(body)
            first = STATE.reply.get("first", [])
            spec = dict(first[STATE.served] if STATE.served < len(first) else STATE.reply)
            STATE.served += 1
            models = dict(STATE.models)
            no_key = STATE.no_key
        if no_key and self.headers.get("Authorization") is not None:
            error = {"message": "unexpected Authorization header: this server takes no key",
                     "type": "invalid_request_error", "code": "unexpected_key"}
            return self.send(401, json.dumps({"error": error}).encode("utf-8"),
                             "application/json")
        if self.command == "GET" and self.path.rstrip("/").endswith("/models"):
            return self.send_models(models)
        time.sleep(float(spec.get("delay", 0)))
        try:
            request = json.loads(body.decode("utf-8"))
        except ValueError:
            request = {}
        request = request if isinstance(request, dict) else {}
        refused = refusal(spec, request)
        if refused is not None:
            return self.send(400, refused, "application/json")
        status = int(spec.get("status", 200))
        if (request.get("stream") is True and status == 200 and "body" not in spec
                and not spec.get("ignore_stream")):
            return self.send_stream(spec, request)
        self.send(status, raw_bytes(spec, reply_body(spec)),
                  spec.get("content_type", "application/json"), bool(spec.get("chunked")),
                  spec.get("headers", {}))

    def send_models(self, spec):
        status = int(spec.get("status", 200))
        if "body" in spec:
            body = spec["body"].encode("utf-8")
        elif status != 200:
            body = json.dumps({"error": {"message": "model list refused",
                                         "type": "server_error"}}).encode("utf-8")
        else:
            body = json.dumps({"object": "list", "data": [
                {"id": i, "object": "model", "created": 0, "owned_by": "fake"}
                for i in spec.get("ids", [])]}).encode("utf-8")
        self.send(status, body, "application/json")

    def send_stream(self, spec, request):
        cut = spec.get("cut_after")
        try:
            self.send_response(200)
            self.send_header("Content-Type", "text/event-stream; charset=utf-8")
            self.send_header("Transfer-Encoding", "chunked")
            # The connection ends with the stream; saying so keeps a client
            # from putting it back in its pool (wine's WinHTTP shares one pool
            # across sessions) and failing the next request on it.
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.flush()
            for n, piece in enumerate(writes(spec, stream_parts(spec, request))):
                if n > 0:
                    time.sleep(float(spec.get("pause", 0)))
                self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.flush()
            if cut is None:
                self.wfile.write(b"0\r\n\r\n")
                self.wfile.flush()
        except (BrokenPipeError, ConnectionResetError):
            pass
        self.close_connection = True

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


def start_untrusted_tls():
    folder = tempfile.mkdtemp()
    key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key,
                    "-out", cert, "-days", "1", "-subj", "/CN=127.0.0.1",
                    "-addext", "subjectAltName=IP:127.0.0.1"],
                   check=True, capture_output=True)
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    # A handshake the client refuses fails in accept(), before any request is read.
    server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server.server_address[1]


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
