#!/usr/bin/env python3
"""A local stand-in for ip-api.com and Open-Meteo, the live sources of zavu's built-in gateway, on
loopback, answering with answers recorded from the real services.

Usage: tools/simulator/zavu-upstream-sim.py [--port N] [--faults RATE] [--seed N] [--fault PREFIX=KIND]...

Serves:
  /json/[ADDRESS]?lang=..&fields=..   ip-api.com: the --ip-api recording, with the allowance headers
                                      X-Rl and X-Ttl (45 requests a minute; then 429 until it renews)
  /v1/forecast?latitude=..&...        Open-Meteo's forecast: the recording for the point asked
  /v1/air-quality?latitude=..&...     Open-Meteo's air quality: the same
Anything else is 404. Every request is checked as the real service checks it (the same checks as
tests/gateway/fakeupstream.cpp): an unknown parameter, variable, unit, time zone or a malformed
coordinate gets HTTP 400 and the service's error object, logged as "refused". A valid request gets
the recording (tests/data/upstream-recorded/, or --recorded) whose own point lies within 0.25 degrees
of the point asked, byte for byte; a point no recording is near gets the nearest one, which is for
another place (the gateway must not show it), logged as "elsewhere". Each request is logged on
standard output as "GET TARGET STATUS BYTES [NOTE]"; the first line says where it listens.

Point the gateway at it:
  zavu --ip-location-api-url URL --forecast-api-url URL --air-quality-api-url URL [--province 北京 --city 北京]
The Open-Meteo recordings are for given days (Beijing and Harbin: 2026-08-27 in Asia/Shanghai) and
the gateway shows only today's forecast: run zavu under faketime at that day (see bench/soak).

Faults, for tests of what the gateway does with bad answers. --faults RATE answers that share of
requests (0 to 1, at random; --seed makes the choice repeatable) with one of the kinds below;
--fault PREFIX=KIND answers every request whose target begins with PREFIX with KIND. SIGUSR1 turns
all faults off, SIGUSR2 back on. Kinds:
  429             too many requests (ip-api: X-Rl 0 and the seconds to wait in X-Ttl)
  500, 503        that status
  cut             the answer stops halfway and the connection closes (half of them with a
                  Content-Length that promised the whole)
  stall           half the answer, then nothing until --stall-seconds have passed
  garbage         200 with random bytes
  huge            200 with a 64 MiB JSON text
  wrong-types     the answer with values of the wrong JSON type (numbers as strings, arrays as
                  objects, null, ...)
  error           the service's own refusal, recorded: ip-api's "fail" (HTTP 200), Open-Meteo's
                  error object (HTTP 400)
  other           another place's recording: ip-api's address in Canada, another point's forecast
                  or air quality (old variable names, times in seconds, no data at all)
A fault is logged as "GET TARGET fault KIND".
"""
import argparse
import json
import math
import os
import pathlib
import random
import re
import signal
import sys
import threading
import time
import urllib.parse
import zoneinfo
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = pathlib.Path(__file__).resolve().parent.parent.parent
DEFAULT_RECORDED = ROOT / "tests" / "data" / "upstream-recorded"

FAULT_KINDS = ["429", "500", "503", "cut", "stall", "garbage", "huge", "wrong-types", "error", "other"]
JSON_TYPE = "application/json; charset=utf-8"
NEAR_DEGREES = 0.25  # the real services snap a point to their grid by less than this
IP_API_ALLOWANCE = 45  # requests a minute from one address
IP_API_WINDOW = 60

# What each service knows: the same lists as tests/gateway/fakeupstream.cpp.
FORECAST_PARAMETERS = {
    "latitude", "longitude", "elevation", "hourly", "daily", "current", "minutely_15", "temperature_unit",
    "wind_speed_unit", "windspeed_unit", "precipitation_unit", "timeformat", "timezone", "past_days",
    "forecast_days", "forecast_hours", "past_hours", "start_date", "end_date", "models", "cell_selection",
    "apikey"}
AIR_QUALITY_PARAMETERS = {
    "latitude", "longitude", "hourly", "current", "domains", "timeformat", "timezone", "past_days",
    "forecast_days", "forecast_hours", "past_hours", "start_date", "end_date", "cell_selection", "apikey"}
DAILY_VARIABLES = {
    "weather_code", "weathercode", "temperature_2m_max", "temperature_2m_min", "apparent_temperature_max",
    "apparent_temperature_min", "sunrise", "sunset", "daylight_duration", "sunshine_duration", "uv_index_max",
    "precipitation_sum", "rain_sum", "showers_sum", "snowfall_sum", "precipitation_hours",
    "precipitation_probability_max", "wind_speed_10m_max", "windspeed_10m_max", "wind_speed_10m_mean",
    "wind_speed_10m_min", "wind_gusts_10m_max", "windgusts_10m_max", "wind_direction_10m_dominant",
    "winddirection_10m_dominant", "shortwave_radiation_sum", "et0_fao_evapotranspiration"}
CURRENT_VARIABLES = {
    "temperature_2m", "relative_humidity_2m", "apparent_temperature", "is_day", "precipitation", "rain",
    "showers", "snowfall", "weather_code", "weathercode", "cloud_cover", "pressure_msl", "surface_pressure",
    "wind_speed_10m", "windspeed_10m", "wind_direction_10m", "winddirection_10m", "wind_gusts_10m",
    "windgusts_10m", "visibility", "dew_point_2m"}
AIR_QUALITY_VARIABLES = {
    "pm10", "pm2_5", "carbon_monoxide", "carbon_dioxide", "nitrogen_dioxide", "sulphur_dioxide", "ozone",
    "aerosol_optical_depth", "dust", "uv_index", "uv_index_clear_sky", "ammonia", "methane", "european_aqi",
    "us_aqi"}
IP_API_PARAMETERS = {"fields", "lang", "callback"}
IP_API_FIELDS = {
    "status", "message", "continent", "continentCode", "country", "countryCode", "countryCode3", "region",
    "regionName", "city", "district", "zip", "lat", "lon", "timezone", "offset", "currentTime", "currency",
    "callingCode", "isp", "org", "as", "asname", "reverse", "mobile", "proxy", "hosting", "query"}
IP_API_LANGUAGES = {"en", "de", "es", "pt-BR", "fr", "ja", "zh-CN", "ru"}
CURRENT_TYPE = ("SurfacePressureAndHeightVariable<VariableAndPreviousDay, ForecastPressureVariable, "
                "ForecastHeightVariable>")
AIR_QUALITY_TYPE = "VariableOrDerived<CamsVariable, CamsVariableDerived>"

FLOAT = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
INT = re.compile(r"[+-]?\d+$")



LOG_LOCK = threading.Lock()


def log_line(line):
    """One line of the request log, whole: handlers run on threads, and print() writes a line and
    its end separately."""
    with LOG_LOCK:
        sys.stdout.write(line + "\n")
        sys.stdout.flush()


def query_items(query):
    """The items of a query, decoded as the gateway's fake decodes them ('+' stays '+')."""
    items = []
    for part in query.split("&") if query else []:
        name, _, value = part.partition("=")
        items.append((urllib.parse.unquote(name), urllib.parse.unquote(value)))
    return items


def values(items, name):
    return [value for key, value in items if key == name]


def listed(items, name):
    """Every item of a parameter, whether given as a comma list or repeated."""
    return [item for value in values(items, name) for item in value.split(",")]


def corrupted(path, type_name, value):
    return "Data corrupted at path '%s'. Cannot initialize %s from invalid String value %s." % (path, type_name, value)


def check_enum(items, name, type_name, allowed):
    given = values(items, name)
    if given and given[0] not in allowed:
        return corrupted(name, type_name, given[0])
    return None


def check_variables(items, name, type_name, known):
    for item in listed(items, name):
        if item not in known:
            return corrupted("", type_name, values(items, name)[0])
    return None


def time_zone_known(name):
    if name == "auto":
        return True
    try:
        zoneinfo.ZoneInfo(name)
        return True
    except (zoneinfo.ZoneInfoNotFoundError, ValueError):
        return False


def open_meteo_refusal(forecast, items):
    """The reason Open-Meteo gives for a request, or None when it accepts it."""
    for name, _ in items:
        if name not in (FORECAST_PARAMETERS if forecast else AIR_QUALITY_PARAMETERS):
            return "upstream simulator: unknown parameter %s (the real service ignores it)" % name
    points = {}
    for name in ("latitude", "longitude"):
        points[name] = []
        for item in listed(items, name):
            if not FLOAT.match(item):
                return corrupted("", "Float", item)
            points[name].append(float(item))
    if len(points["latitude"]) != len(points["longitude"]):
        return "Parameter 'latitude' and 'longitude' must have the same number of elements"
    for latitude in points["latitude"]:
        if not -90 <= latitude <= 90:
            return "Latitude must be in range of -90 to 90°. Given: %.1f." % latitude
    for longitude in points["longitude"]:
        if not -180 <= longitude <= 180:
            return "Longitude must be in range of -180 to 180°. Given: %.1f." % longitude
    for zone in listed(items, "timezone"):
        if not time_zone_known(zone):
            return "Invalid timezone"
    if forecast:
        bad = check_variables(items, "daily", "ForecastVariableDaily", DAILY_VARIABLES)
        for name in ("current", "hourly"):
            bad = bad or check_variables(items, name, CURRENT_TYPE, CURRENT_VARIABLES)
    else:
        bad = None
        for name in ("current", "hourly"):
            bad = bad or check_variables(items, name, AIR_QUALITY_TYPE, AIR_QUALITY_VARIABLES)
    bad = (bad or check_enum(items, "wind_speed_unit", "WindspeedUnit", {"kmh", "ms", "mph", "kn"})
           or check_enum(items, "temperature_unit", "TemperatureUnit", {"celsius", "fahrenheit"})
           or check_enum(items, "timeformat", "Timeformat", {"iso8601", "unixtime"}))
    if bad:
        return bad
    days = values(items, "forecast_days")
    if days:
        most = 16 if forecast else 7
        if not INT.match(days[0]):
            return corrupted("forecast_days", "Int", days[0])
        if not 0 <= int(days[0]) <= most:
            return "Forecast days is invalid. Allowed range 0 to %d. Given %d." % (most, most)
    return None


def ip_api_refusal(items):
    for name, _ in items:
        if name not in IP_API_PARAMETERS:
            return "upstream simulator: unknown parameter %s" % name
    language = values(items, "lang")
    if language and language[0] not in IP_API_LANGUAGES:
        return "upstream simulator: unknown language"
    for field in listed(items, "fields"):
        if not field.isdigit() and field not in IP_API_FIELDS:
            return "upstream simulator: unknown field %s" % field
    return None


class Recordings:
    """The recorded answers, by endpoint, with the point each is for."""

    def __init__(self, directory, ip_api):
        self.directory = directory
        self.ip_api = self.read(ip_api)
        self.ip_api_failure = self.read("ipapi-fail-invalid-query-bkrs.json")
        self.ip_api_abroad = self.read("ipapi-montreal-zhcn-bkrs.json")
        self.open_meteo_error = self.read("om-error-400-docs.json")
        self.points = {"forecast": [], "air-quality": []}
        for endpoint, pattern in (("forecast", "om-forecast-*.json"), ("air-quality", "om-air-*.json")):
            for path in sorted(directory.glob(pattern)):
                body = path.read_bytes()
                answer = json.loads(body)
                # Of two recordings for one point the earlier day's is served (Beijing: 2026-08-27).
                day = str((answer.get("daily", {}).get("time") or [answer.get("current", {}).get("time", "")])[0])
                self.points[endpoint].append((answer["latitude"], answer["longitude"], path.name, body, day))
            if not self.points[endpoint]:
                sys.exit("zavu-upstream-sim: no %s recordings in %s" % (pattern, directory))

    def read(self, name):
        path = self.directory / name
        if not path.is_file():
            sys.exit("zavu-upstream-sim: no recording %s" % path)
        return path.read_bytes()

    def nearest(self, endpoint, latitude, longitude):
        """The recording nearest the point: (name, body, near enough to stand for it)."""
        best = min(self.points[endpoint], key=lambda p: (math.hypot(p[0] - latitude, p[1] - longitude), p[4]))
        near = abs(best[0] - latitude) <= NEAR_DEGREES and abs(best[1] - longitude) <= NEAR_DEGREES
        return best[2], best[3], near

    def other(self, endpoint, name, chooser):
        """A recording of the endpoint other than name."""
        others = [p for p in self.points[endpoint] if p[2] != name] or self.points[endpoint]
        return chooser.choice(others)[3]


class Faults:
    """Which requests get a fault: on demand by target prefix, and at random."""

    def __init__(self, on_demand, rate, seed, stall_seconds):
        self.on_demand = on_demand
        self.rate = rate
        self.random = random.Random(seed)
        self.stall_seconds = stall_seconds
        self.enabled = True
        self.lock = threading.Lock()

    def choose(self, target):
        if not self.enabled:
            return None
        for prefix, kind in self.on_demand:
            if target.startswith(prefix):
                return kind
        with self.lock:
            if self.rate > 0 and self.random.random() < self.rate:
                return self.random.choice(FAULT_KINDS)
        return None


def wrong_types(value, chooser):
    """The JSON value with a share of its values and blocks replaced by ones of another type."""
    if isinstance(value, dict):
        if chooser.random() < 0.1:
            return list(value.values())
        return {key: wrong_types(item, chooser) for key, item in value.items()}
    if isinstance(value, list):
        if chooser.random() < 0.2:
            return {str(index): item for index, item in enumerate(value)}
        return [wrong_types(item, chooser) for item in value]
    if chooser.random() >= 0.4:
        return value
    if isinstance(value, bool) or value is None:
        return chooser.choice(["true", 1, [], None if value is not None else {}])
    if isinstance(value, (int, float)):
        return chooser.choice([str(value), [value], {"value": value}, None, True])
    return chooser.choice([0, len(value), [value], None, False])


class AllowanceWindow:
    """ip-api's allowance: so many requests a minute, counted from the window's first request."""

    def __init__(self):
        self.lock = threading.Lock()
        self.start = None
        self.used = 0

    def take(self):
        """(requests left after this one, seconds to the reset, allowed)."""
        with self.lock:
            now = time.monotonic()
            if self.start is None or now - self.start >= IP_API_WINDOW:
                self.start, self.used = now, 0
            ttl = max(1, int(math.ceil(IP_API_WINDOW - (now - self.start))))
            if self.used >= IP_API_ALLOWANCE:
                return 0, ttl, False
            self.used += 1
            return IP_API_ALLOWANCE - self.used, ttl, True


def handler_for(recordings, faults, allowance):
    class Handler(BaseHTTPRequestHandler):

        def do_GET(self):
            url = urllib.parse.urlsplit(self.path)
            items = query_items(url.query)
            if url.path == "/v1/forecast":
                endpoint = "forecast"
            elif url.path == "/v1/air-quality":
                endpoint = "air-quality"
            elif url.path.startswith("/json"):
                endpoint = "ip-api"
            else:
                self.send(404, b"not found\n", "text/plain")
                self.log(404, 9)
                return
            if endpoint == "ip-api":
                reason = ip_api_refusal(items)
            else:
                reason = open_meteo_refusal(endpoint == "forecast", items)
            if reason:
                body = json.dumps({"error": True, "reason": reason}, ensure_ascii=False, separators=(",", ":"))
                body = body.encode("utf-8")
                self.send(400, body, JSON_TYPE)
                self.log(400, len(body), "refused: " + reason)
                return

            headers, note, name = [], "", None
            if endpoint == "ip-api":
                left, ttl, allowed = allowance.take()
                headers = [("X-Rl", str(left)), ("X-Ttl", str(ttl))]
                if not allowed:
                    self.send(429, b"Too Many Requests\n", "text/plain", headers=headers)
                    self.log(429, 18, "allowance used up")
                    return
                body = recordings.ip_api
            else:
                latitude = float(listed(items, "latitude")[0]) if listed(items, "latitude") else 0.0
                longitude = float(listed(items, "longitude")[0]) if listed(items, "longitude") else 0.0
                name, body, near = recordings.nearest(endpoint, latitude, longitude)
                note = name if near else "elsewhere " + name

            kind = faults.choose(self.path)
            if kind:
                log_line("GET %s fault %s" % (self.path, kind))
                self.close_connection = True
                try:
                    self.answer_fault(kind, endpoint, name, body, headers)
                except OSError:
                    pass  # the client gave up first
                return
            self.send(200, body, JSON_TYPE, headers=headers)
            self.log(200, len(body), note)

        def log(self, status, size, note=""):
            log_line(("GET %s %d %d %s" % (self.path, status, size, note)).rstrip())

        def send(self, status, body, content_type, length=None, headers=()):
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
                pass

        def answer_fault(self, kind, endpoint, name, body, headers):
            chooser = faults.random
            if kind == "429":
                if endpoint == "ip-api":
                    ttl = str(chooser.randrange(1, IP_API_WINDOW))
                    self.send(429, b"Too Many Requests\n", "text/plain", headers=[("X-Rl", "0"), ("X-Ttl", ttl)])
                else:
                    self.send(429, b'{"error":true,"reason":"upstream simulator: too many requests"}', JSON_TYPE)
            elif kind in ("500", "503"):
                self.send(int(kind), b"fault\n", "text/plain")
            elif kind == "cut":
                with_length = chooser.random() < 0.5
                self.send(200, body[:len(body) // 2], JSON_TYPE, length=len(body) if with_length else False,
                          headers=headers)
            elif kind == "stall":
                self.send(200, body[:len(body) // 2], JSON_TYPE, length=len(body), headers=headers)
                time.sleep(faults.stall_seconds)
            elif kind == "garbage":
                self.send(200, os.urandom(chooser.randrange(1, 4096)), JSON_TYPE, headers=headers)
            elif kind == "huge":
                size, head = 64 * 1024 * 1024, b'{"latitude":['
                self.send(200, head, JSON_TYPE, length=size, headers=headers)
                chunk = b"39.9," * 13107
                left = size - len(head)
                while left > 0:
                    self.wfile.write(chunk[:left])
                    left -= len(chunk)
            elif kind == "wrong-types":
                mangled = wrong_types(json.loads(body), chooser)
                self.send(200, json.dumps(mangled, ensure_ascii=False).encode("utf-8"), JSON_TYPE, headers=headers)
            elif kind == "error":
                if endpoint == "ip-api":
                    self.send(200, recordings.ip_api_failure, JSON_TYPE, headers=headers)
                else:
                    self.send(400, recordings.open_meteo_error, JSON_TYPE)
            elif kind == "other":
                other = recordings.ip_api_abroad if endpoint == "ip-api" else recordings.other(endpoint, name, chooser)
                self.send(200, other, JSON_TYPE, headers=headers)

        def log_message(self, *args):
            pass

    return Handler


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--port", type=int, default=8766, help="port on 127.0.0.1 (0: any free one)")
    parser.add_argument("--recorded", type=pathlib.Path, default=DEFAULT_RECORDED,
                        help="the folder of recorded answers")
    parser.add_argument("--ip-api", default="ipapi-guangzhou-zhcn-ihmily.json",
                        help="the recording that answers ip-api requests")
    parser.add_argument("--faults", type=float, default=0.0, help="share of requests answered with a fault")
    parser.add_argument("--fault", action="append", default=[], metavar="PREFIX=KIND",
                        help="answer every request whose target begins with PREFIX with KIND (repeatable)")
    parser.add_argument("--seed", type=int, default=None, help="makes the random faults repeatable")
    parser.add_argument("--stall-seconds", type=float, default=30.0, help="how long a stalled answer waits")
    args = parser.parse_args()
    if not 0 <= args.faults <= 1:
        parser.error("--faults takes a share from 0 to 1")
    on_demand = []
    for item in args.fault:
        prefix, _, kind = item.rpartition("=")
        if not prefix or kind not in FAULT_KINDS:
            parser.error("--fault takes PREFIX=KIND, KIND one of: " + ", ".join(FAULT_KINDS))
        on_demand.append((prefix, kind))
    recordings = Recordings(args.recorded.resolve(), args.ip_api)
    faults = Faults(on_demand, args.faults, args.seed, args.stall_seconds)

    def switch(on):
        faults.enabled = on
        print("zavu-upstream-sim: faults %s" % ("on" if on else "off"), flush=True)

    signal.signal(signal.SIGUSR1, lambda *_: switch(False))
    signal.signal(signal.SIGUSR2, lambda *_: switch(True))
    server = ThreadingHTTPServer(("127.0.0.1", args.port), handler_for(recordings, faults, AllowanceWindow()))
    server.daemon_threads = True
    base = "http://127.0.0.1:%d" % server.server_address[1]
    print("zavu-upstream-sim: listening on %s" % base, flush=True)
    print("zavu-upstream-sim: zavu --ip-location-api-url %s --forecast-api-url %s --air-quality-api-url %s"
          % (base, base, base), file=sys.stderr, flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
