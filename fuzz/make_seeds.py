#!/usr/bin/env python3
"""Writes the fuzz harnesses' seed corpora (fuzz/corpus/<harness>/) from the shipped data, scripts and
profiles, plus one input for every kind of hostile data the loader, the runner and the settings must refuse.
Run it again after changing the shipped data or adding a reproducer; the output is committed.

    python3 fuzz/make_seeds.py
"""
import json
import os
import pathlib
import shutil

ROOT = pathlib.Path(__file__).resolve().parent.parent
CORPUS = ROOT / "fuzz" / "corpus"


def pack(files, script):
    """A data folder and a script in the packed form of fuzz/fuzz_support.h."""
    out = []
    for path, text in files:
        out.append("--- " + path + "\n" + text + ("" if text.endswith("\n") else "\n"))
    out.append("--- script\n" + script)
    return "".join(out).encode("utf-8", "surrogateescape")


def folder(path):
    base = ROOT / path
    return [(str(p.relative_to(base)), p.read_text()) for p in sorted(base.rglob("*.json"))]


def replace(files, name, text):
    return [(p, text if p == name else t) for p, t in files]


def write(harness, name, data):
    target = CORPUS / harness
    target.mkdir(parents=True, exist_ok=True)
    (target / name).write_bytes(data if isinstance(data, bytes) else data.encode())


def one_scene(objects, extra=()):
    """A data folder of one scene (and the shipped service settings)."""
    return [("build.json", '{"scenes": ["scenes/s.json"]}\n'),
            ("scenes/s.json", json.dumps({"name": "s", "objects": objects}) if not isinstance(objects, str)
             else objects),
            ("services.json", (ROOT / "data/services.json").read_text())] + list(extra)


def main():
    shutil.rmtree(CORPUS, ignore_errors=True)
    data = folder("data")
    scripts = {p.stem: p.read_text() for p in sorted((ROOT / "tests/scripts").glob("*.tapes"))}
    fixture_scripts = {"fixture", "fixture_fails"}

    # ---- data: the shipped folder with each of its scripts, the test fixtures, and the hostile cases ----
    for name, script in scripts.items():
        if name not in fixture_scripts:
            write("data", "shipped_" + name, pack(data, script))
    write("data", "fixture", pack(folder("tests/data/fixture"), scripts["fixture"]))
    write("data", "bad_fixture", pack(folder("tests/data/bad_fixture"), scripts["fixture"]))

    deep = '{"name": "n"}'
    for _ in range(10000):
        deep = '{"name": "n", "children": [' + deep + ']}'
    write("data", "deep_children", pack(one_scene('{"name": "s", "objects": [' + deep + ']}'), "wait 1\n"))
    write("data", "number_out_of_range",
          pack(one_scene('{"name": "s", "objects": [{"name": "A", "rect": [0, 0, 1e400, 10]}]}'), "wait 1\n"))
    write("data", "duplicate_type",
          pack(one_scene('{"name": "s", "objects": [{"name": "A", "components": '
                         '[{"type": "Nothing", "type": "Label", "text": "x"}]}]}'), "wait 1\n"))
    write("data", "tiny_looping_clip",
          pack(one_scene([{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a.mp4", "duration": 1e-9,
                                                        "loop": True, "playOnAwake": True}]}]), "wait 1\n"))
    write("data", "huge_rect",
          pack(one_scene([{"name": "A", "rect": [2147483647, -2147483648, 1e300, 1e300],
                           "components": [{"type": "Label", "text": "x"}]}]), "wait 1\nstate\n"))
    write("data", "control_bytes_in_names",
          pack(one_scene([{"name": "A\u0000B\n\u001b[31m", "components": [{"type": "Label", "text": "\u0007"}]}]),
               "state\n"))
    write("data", "rect_out_of_range",
          pack(one_scene([{"name": "A", "rect": [0, 0, 2e6, 10]}, {"name": "B", "rect": [-1e7, 0, 10, -1]}]),
               "wait 1\n"))
    write("data", "control_bytes_in_values",
          pack(one_scene('{"name": "s", "objects": [{"name": "A\\nB", "components": [{"type": "No\\u0000pe"}]}, '
                         '{"name": "Tv", "components": [{"type": "ClipPlayer", "source": "a\\u001b[2J.mp4"}]}, '
                         '{"name": "C\\u009b", "components": [{"type": "Label", "text": "one\\ntwo\\u007f"}]}]}'),
               "state\n"))
    write("data", "invalid_utf8_in_a_key",
          pack(one_scene('{"name": "s", "objects": [{"name": "A", "\udcff\udcfe": 1}]}'), "wait 1\n"))
    write("data", "long_key",
          pack(one_scene('{"name": "s", "objects": [{"name": "A", "' + "k" * 65536 + '": 1}]}'), "wait 1\n"))
    episode1 = dict(data)["scenes/episode1.json"]
    write("data", "hint_stage_overflow",
          pack(replace(data, "scenes/episode1.json",
                       episode1.replace('"storeLinkUrl"', '"hintStage": 2147483647, "storeLinkUrl"', 1)),
               "click @LoadEpisode1\nwait 30\nstate\n"))
    services = json.loads((ROOT / "data/services.json").read_text())
    services["sandbox"]["profile"] = "profiles/broken.json"
    write("data", "profile_file_in_settings",
          pack(replace(data, "services.json", json.dumps(services)) +
               [("profiles/broken.json", '{"rule": "flaky:7:30", "scripts": {"maxInter3": ["broken", "fail"]}, '
                                         '"noFillCode": 18446744073709551615}')],
               "click @LoadEpisode1\nwait 30\n"))

    # ---- script: every shipped script on the shipped data, and the hostile commands ----
    for name, script in scripts.items():
        if name not in fixture_scripts:
            write("script", name, ("# scene demo\n" if name == "demo" else "") + script)
    for name, script in {
        "wait_1e15": "wait 1e15\n",
        "wait_1e18": "wait 1e18\n",
        "wait_a_day": "wait 86400\nstate\n",
        "byte_order_mark": "\ufeffwait 1\nstate\n",
        "control_bytes": "type @ReadStringInput a\u0000b\u001b[2J\u0007\nclick \"\u0000\"\nexpect shown \u001b\n",
        "invalid_utf8": b"click @LoadEpisode1\nwait 12\ntype @ReadStringInput \xff\xfe\xc3\x28\xed\xa0\x80\n",
        "long_text": "click @LoadEpisode1\nwait 12\ntype @ReadStringInput " + "y" * 3000 + "\n",
        "ads_profiles": "ads flaky:7:30\nads nofill;maxInter3=broken,fail\nads fill\nnetwork off\nnetwork on\n"
                        "click @LoadEpisode1\nwait 20\nclose-ad\n",
        "control_bytes_as_commands": "\u001b[2J\nclick \"\u001b\"\nexpect scene 1\u0007\nclick Menu\u0000x\n",
        "long_command": "k" * 65536 + "\nwait 1\n",
        "many_dialogs": "# scene demo\n" + "click button\n" * 200 + "state\n",
    }.items():
        write("script", name, script if isinstance(script, bytes) else script.encode("utf-8"))

    # ---- profile: the profiles the tests use, as names and as files ----
    for i, text in enumerate([
        "fill", "nofill", "flaky:7", "flaky:7:30", "flaky:18446744073709551615:100",
        "fill;maxInter3=fail,fill;@secondary=broken", " nofill ; a = fill , broken ",
        '{"rule": "flaky:7:30", "scripts": {"maxInter3": ["fail", "fill"], "@secondary": ["broken"]}, '
        '"initLatency": 0.5, "loadLatency": 1.0, "autoClose": 5.0, "rewardAfter": 0, "noFillCode": 204, '
        '"showFailureLimit": 3}',
        '{"noFillCode": 18446744073709551615}',
        '{"noFillCode": -9223372036854775808}',
        '{"loadLatency": 1e400}',
        '{"rule": "fill", "rule": "nofill"}',
        '{"autoClose": null, "scripts": {}}',
    ]):
        write("profile", "seed_%02d" % i, text)

    # ---- settings: the shipped settings with and without environment overrides ----
    shipped = (ROOT / "data/services.json").read_text()
    key = "A1b2C3d4-" + "x" * 77
    write("settings", "shipped", "--- services.json\n" + shipped)
    write("settings", "fixture", "--- services.json\n" + (ROOT / "tests/data/fixture/services.json").read_text())
    write("settings", "environment",
          "TAPES_AD_SERVICE_KEY=" + key + "\nTAPES_PUSH_APP_ID=12345678-1234-4234-8234-123456789abc\n"
          "TAPES_BANNER_AD_UNIT_ID=0123456789abcdef\n--- services.json\n" + shipped)
    write("settings", "bad_environment_key",
          "TAPES_AD_SERVICE_KEY=short-secret-value\n--- services.json\n" + shipped)
    write("settings", "bad_file_key",
          '--- services.json\n{"adServiceKey": "secret-in-file-1234", "pushAppId": "p", "bannerAdUnitId": "b"}\n')
    write("settings", "number_out_of_range",
          "--- services.json\n" + shipped.replace('"initLatency": 0.5', '"initLatency": 1e400'))
    write("settings", "duplicate_key", "--- services.json\n" + shipped.replace("{", '{"bannerAdUnitId": "zz", ', 1))


if __name__ == "__main__":
    main()
