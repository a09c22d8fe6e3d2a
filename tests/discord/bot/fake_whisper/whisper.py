#!/usr/bin/python3
# A stand-in for whisper.cpp's server, started as the real one is
# ("-m <model> --host <h> --port <p> ..."). The model file is JSON naming
# how it behaves: {"status": 200, "body": "<answer text>"} serves that answer
# on POST /inference and records each request's form in "protokoll";
# {"ende": 1} ends at once with that code; {"schweigt": true} never listens.
import http.server
import json
import sys
import time


def main() -> int:
    args = sys.argv[1:]
    with open(args[args.index("-m") + 1], encoding="utf-8") as f:
        plan = json.load(f)
    if "ende" in plan:
        return plan["ende"]
    if plan.get("schweigt"):
        time.sleep(3600)
        return 0
    port = int(args[args.index("--port") + 1])

    class Antwort(http.server.BaseHTTPRequestHandler):
        def do_POST(self):
            laenge = int(self.headers.get("Content-Length", "0"))
            body = self.rfile.read(laenge)
            if plan.get("protokoll"):
                with open(plan["protokoll"], "ab") as p:
                    p.write(json.dumps({"pfad": self.path, "typ": self.headers.get("Content-Type", ""),
                                        "body": body.decode("latin-1")}).encode() + b"\n")
            inhalt = plan.get("body", "{}").encode("utf-8")
            self.send_response(plan.get("status", 200))
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(inhalt)))
            self.end_headers()
            self.wfile.write(inhalt)

        def log_message(self, *a):
            pass

    http.server.HTTPServer((args[args.index("--host") + 1], port), Antwort).serve_forever()
    return 0


if __name__ == "__main__":
    sys.exit(main())
