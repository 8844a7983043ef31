#!/usr/bin/env python3
"""A local stand-in for the web services zavu reads, on loopback, with answers from a data file.

Usage: tools/simulator/zavu-sim.py [--port N] [--data FILE] [--faults RATE] [--seed N]

Serves, in the formats zavu expects:
  /iplookup/iplookup.php?           the location: a tab-separated line, province and city in fields 5 and 6
  /data/CODE.html                   the forecast page (date_y, temp1, weather1, img1, wind1)
  /data/cityinfo/CODE.html          the city-info page (temp1, temp2, weather, img1)
  /data/sk/CODE.html                the current-conditions page (WD, WS)
  /m/i/weatherpic/29x20/dN.gif      weather icons
  /?city=PINYIN                     the air-quality page (marker sentence, then the value element)
Anything else is 404. Any path serves as a connectivity probe. Paths that begin with an entry of
the data's "stall" list are never answered (the connection stays open). Each request is logged on standard
output as "METHOD PATH STATUS BYTES". The first line says where it listens.

Faults, for tests of what zavu does with bad answers. --faults RATE answers that share of requests
(0 to 1, chosen at random; --seed makes the choice repeatable) with one of the kinds below; the
data's "faults" object answers every request whose path begins with a key with the kind its value
names (on demand). Kinds:
  404, 500        that status
  cut             a body that stops halfway and the connection closed (half with a Content-Length
                  that promised the whole, half without one)
  stall           half the body, then nothing until --stall-seconds have passed
  garbage         200 with random bytes
  huge            200 with a 64 MiB body
  redirect-loop   302 to the same path
  hostile-icon    the forecast page with an img1 that tries to leave the icon directory (other
                  paths: garbage)
  moving          the location: a different place on every request (other paths: 500)
A fault is logged as "GET PATH fault KIND".
"""
import argparse
import json
import os
import pathlib
import random
import sys
import time
import threading
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

DEFAULT_DATA = pathlib.Path(__file__).with_name("data.json")

# A 1 x 1 GIF.
ICON_GIF = bytes.fromhex("47494638396101000100800000ffffff00000021f90401000000002c00000000010001000002024401003b")


FAULT_KINDS = ["404", "500", "cut", "stall", "garbage", "huge", "redirect-loop", "hostile-icon", "moving"]
MOVING_PLACES = [("广东", "深圳"), ("广东", "广州"), ("北京", "北京"), ("新疆", "乌鲁木齐"), ("海南", "三亚")]
HOSTILE_ICON_CODES = ["../../../tmp/zavu-escape", "/etc/passwd", "..", "1/../../x", "%2e%2e%2fx", "1?x=2",
                      "1#x", "1\\..\\x", "0" * 300, "1\u0000x", "d1.gif", "~", "1 2"]


class Services:
    def __init__(self, data):
        self.data = data
        self.lock = threading.Lock()
        self.location_requests = 0
        self.moves = 0

    def location(self):
        with self.lock:
            # "locations" lists the answers to successive lookups (the last one repeats). zavu's fetch
            # asks every page twice, so each entry answers two requests.
            places = self.data.get("locations") or [[self.data["province"], self.data["city"]]]
            province, city = places[min(self.location_requests // 2, len(places) - 1)]
            self.location_requests += 1
        line = "\t".join(["1", "-1", "-1", "中国", province, city, "", ""])
        return line.encode(self.data.get("location_charset", "gbk"))

    def moving_location(self):
        """A different place from the data's cities on each call."""
        with self.lock:
            self.moves += 1
            moves = self.moves
        province, city = MOVING_PLACES[moves % len(MOVING_PLACES)]
        line = "\t".join(["1", "-1", "-1", "中国", province, city, "", ""])
        return line.encode(self.data.get("location_charset", "gbk"))

    def city(self, code):
        return self.data.get("cities", {}).get(code)

    def forecast(self, code):
        city = self.city(code)
        if city is None or not self.data.get("forecast_available", True):
            return None
        info = {"city": city.get("name", ""), "cityid": code}
        if self.data.get("date"):
            info["date_y"] = self.data["date"]
        info.update(city.get("forecast", {}))
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def cityinfo(self, code):
        city = self.city(code)
        if city is None or "cityinfo" not in city:
            return None
        info = {"city": city.get("name", ""), "cityid": code, **city["cityinfo"]}
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def conditions(self, code):
        city = self.city(code)
        if city is None or "sk" not in city:
            return None
        info = {"city": city.get("name", ""), "cityid": code, **city["sk"]}
        return json.dumps({"weatherinfo": info}, ensure_ascii=False, separators=(",", ":")).encode("utf-8")

    def air_quality(self, pinyin):
        aqi = self.data.get("aqi", {})
        if pinyin not in aqi:
            return None
        name = pinyin[:1].upper() + pinyin[1:]
        value = aqi[pinyin]
        lines = [
            "<html><head><meta charset='utf-8'><title>%s Air Quality</title></head><body>" % name,
            "<h1>%s Real-time Air Quality Index (AQI).</h1>" % name,
            "<div class='aqivalue' style='background-color: #ffde33;'>%s</div>" % value if value is not None
            else "<div class='notice'>no reading</div>",
            "</body></html>",
        ]
        return ("\n".join(lines) + "\n").encode("utf-8")


LOG_LOCK = threading.Lock()


def log(line):
    """One line of the request log on standard output, whole: the handlers run on threads of their own,
    and print() writes a line and its end separately, so two lines could interleave."""
    with LOG_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def handler_for(services, faults):
    class Handler(BaseHTTPRequestHandler):

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            path = url.path
            if any(self.path.startswith(prefix) for prefix in services.data.get("stall", [])):
                log("GET %s stalled" % self.path)
                threading.Event().wait()  # until the process ends
            kind = faults.choose(self.path)
            if kind:
                log("GET %s fault %s" % (self.path, kind))
                self.close_connection = True
                try:
                    self.answer_fault(kind, path)
                except OSError:
                    pass  # the client gave up first
                return
            body, content_type = None, "text/html; charset=utf-8"
            if path == "/iplookup/iplookup.php":
                body, content_type = services.location(), "text/plain"
            elif path.startswith("/data/cityinfo/") and path.endswith(".html"):
                body = services.cityinfo(path[len("/data/cityinfo/"):-len(".html")])
            elif path.startswith("/data/sk/") and path.endswith(".html"):
                body = services.conditions(path[len("/data/sk/"):-len(".html")])
            elif path.startswith("/data/") and path.endswith(".html"):
                body = services.forecast(path[len("/data/"):-len(".html")])
            elif path.startswith("/m/i/weatherpic/29x20/d") and path.endswith(".gif"):
                body, content_type = ICON_GIF, "image/gif"
            elif path == "/" and "city" in urllib.parse.parse_qs(url.query):
                body = services.air_quality(urllib.parse.parse_qs(url.query)["city"][0])
            status = 200 if body is not None else 404
            body = body if body is not None else b"not found\n"
            # Logged before the answer goes out: whoever has an answer finds its request in the log.
            log("GET %s %d %d" % (self.path, status, len(body)))
            self.send(status, body, content_type)

        def send(self, status, body, content_type="text/html; charset=utf-8", length=None, headers=()):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            if length is not False:
                self.send_header("Content-Length", str(len(body) if length is None else length))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            try:
                self.wfile.write(body)
                self.wfile.flush()
            except (BrokenPipeError, ConnectionResetError):
                pass  # the client stopped reading (zavu's first exchange reads only the head)

        def real_body(self, path):
            """What the path would answer without a fault (something plausible if nothing)."""
            if path.startswith("/m/i/weatherpic/"):
                return ICON_GIF
            code = path.rsplit("/", 1)[-1].split(".")[0]
            return services.forecast(code) or services.location() + b"\n" * 64

        def answer_fault(self, kind, path):
            if kind in ("404", "500"):
                self.send(int(kind), b"fault\n")
            elif kind == "cut":
                body = self.real_body(path)
                with_length = faults.random.random() < 0.5
                self.send(200, body[: len(body) // 2], length=len(body) if with_length else False)
            elif kind == "stall":
                body = self.real_body(path)
                self.send(200, body[: len(body) // 2], length=len(body))
                time.sleep(faults.stall_seconds)
            elif kind == "garbage":
                self.send(200, os.urandom(faults.random.randrange(1, 4096)), "application/octet-stream")
            elif kind == "huge":
                size = 64 * 1024 * 1024
                self.send(200, b"", length=size)
                chunk = (b"x" * 1023 + b"\n") * 64
                for _ in range(size // len(chunk)):
                    self.wfile.write(chunk)
            elif kind == "redirect-loop":
                self.send(302, b"", headers=[("Location", self.path)])
            elif kind == "hostile-icon":
                code = path.rsplit("/", 1)[-1].split(".")[0]
                if path.startswith("/data/") and services.city(code):
                    info = {"city": services.city(code).get("name", ""), "date_y": services.data.get("date", ""),
                            "temp1": "1℃~0℃", "weather1": "晴", "wind1": "微风",
                            "img1": faults.random.choice(HOSTILE_ICON_CODES)}
                    self.send(200, json.dumps({"weatherinfo": info}, ensure_ascii=False).encode("utf-8"))
                else:
                    self.answer_fault("garbage", path)
            elif kind == "moving":
                if path == "/iplookup/iplookup.php":
                    self.send(200, services.moving_location(), "text/plain")
                else:
                    self.send(500, b"fault\n")

        def log_message(self, *args):
            pass

    return Handler


class Faults:
    """Which requests get a fault: on demand by path prefix, and at random."""

    def __init__(self, on_demand, rate, seed, stall_seconds):
        self.on_demand = on_demand
        self.rate = rate
        self.random = random.Random(seed)
        self.stall_seconds = stall_seconds
        self.lock = threading.Lock()

    def choose(self, path):
        for prefix, kind in self.on_demand.items():
            if path.startswith(prefix):
                return kind
        with self.lock:
            if self.rate > 0 and self.random.random() < self.rate:
                return self.random.choice(FAULT_KINDS)
        return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8765, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--data", type=pathlib.Path, default=DEFAULT_DATA, help="the answers (JSON)")
    parser.add_argument("--faults", type=float, default=0.0, help="share of requests answered with a fault")
    parser.add_argument("--seed", type=int, default=None, help="makes the random faults repeatable")
    parser.add_argument("--stall-seconds", type=float, default=30.0, help="how long a stalled answer waits")
    args = parser.parse_args()
    data = json.loads(args.data.read_text(encoding="utf-8"))
    for kind in data.get("faults", {}).values():
        if kind not in FAULT_KINDS:
            parser.error("unknown fault kind %r (known: %s)" % (kind, ", ".join(FAULT_KINDS)))
    if not 0 <= args.faults <= 1:
        parser.error("--faults takes a share from 0 to 1")
    faults = Faults(data.get("faults", {}), args.faults, args.seed, args.stall_seconds)
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(Services(data), faults))
    server.daemon_threads = True
    base = "http://127.0.0.1:%d" % server.server_address[1]
    print("zavu-sim: listening on %s" % base, flush=True)
    print("zavu-sim: zavu --ip-lookup-base-url %s --forecast-base-url %s --weather-base-url %s "
          "--air-quality-base-url %s --probe-urls %s" % (base, base, base, base, base), file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
