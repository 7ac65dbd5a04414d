#!/usr/bin/env python3
"""Runs the settings writer and reads its file with Python's own XML reader."""
import os
import subprocess
import sys
import tempfile
import xml.dom.minidom


def main(writer):
    with tempfile.TemporaryDirectory() as tmp:
        path = os.path.join(tmp, "fieldcast_settings.xml")
        subprocess.run([writer, path], check=True, timeout=30)
        raw = open(path, "rb").read()
    text = raw.decode("utf-8")
    lines = text.split("\n")
    assert lines[0] == "<!DOCTYPE Fieldcast-config>", lines[0]
    assert "\r" not in text and not text.startswith("<?xml")
    for line in lines[1:]:
        if line:
            indent = len(line) - len(line.lstrip(" "))
            assert indent % 4 == 0, line
    doc = xml.dom.minidom.parseString(raw)
    assert doc.doctype.name == "Fieldcast-config"
    root = doc.documentElement
    assert root.tagName == "settings" and root.getAttribute("version") == "0.59"
    kids = [n.tagName for n in root.childNodes if n.nodeType == n.ELEMENT_NODE]
    assert kids == ["encoder_config", "devices_config", "current_devices_config", "global_config"], kids
    enc = root.getElementsByTagName("encoder_config")[0]
    assert (enc.getAttribute("encoder_hd"), enc.getAttribute("encoder_speed")) == ("2", "1")
    devices = root.getElementsByTagName("device")
    assert [d.getAttribute("id") for d in devices] == ['avf://a&b<c>"d', "decklink://card-2"]
    card = devices[1]
    assert card.getAttribute("is_active") == "1" and card.getAttribute("default_input_index") == "1"
    first = [n for n in card.childNodes if n.nodeType == n.ELEMENT_NODE][0]
    assert first.tagName == "audio_gain"
    gains = {k: first.getAttribute(k) for k in first.attributes.keys()}
    assert len(gains) == 16, gains
    assert gains["channel0"] == "0.25" and gains["channel1"] == "1e-07" and gains["channel2"] == "1.23457e+06"
    assert all(gains["channel%d" % i] == "1" for i in range(3, 16))
    for i in range(16):
        assert gains["channel%d" % i] == "%g" % float(gains["channel%d" % i])
    inp = card.getElementsByTagName("input")[0]
    assert inp.getAttribute("default_audio_input_index") == "-1"
    audio = inp.getElementsByTagName("input_audio")[0]
    assert audio.getAttribute("id") == "-1" and audio.getAttribute("auto_default_format_index") == "1"
    fmt = audio.getElementsByTagName("input_audio_format")[0]
    assert [fmt.getAttribute(k) for k in ("id", "default_left_audio_channel", "default_right_audio_channel")] \
        == ["7", "2", "3"]
    glob = root.getElementsByTagName("global_config")[0]
    assert glob.getAttribute("comp_name") == 'Caf\u00e9 <1> & "2"'
    assert [glob.getAttribute("monitor_settings_area_" + k) for k in ("x", "y", "width", "height")] \
        == ["-5", "6", "7", "8"]
    cur = root.getElementsByTagName("current_devices_config")[0]
    assert cur.getAttribute("video_current_device_id") == "decklink://card-2"
    assert cur.getAttribute("audio_current_device_id") == ""
    print("settings file read back by Python's XML reader")


if __name__ == "__main__":
    main(sys.argv[1])
