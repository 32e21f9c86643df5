#!/usr/bin/python3
"""Saves one X window of the current display as a PNG.
   grab_window.py WINDOW_ID OUT.png"""
import os
import subprocess
import sys

from PIL import ImageGrab


def geometry(window):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", window],
                         check=True, capture_output=True, text=True).stdout
    values = dict(line.split("=", 1) for line in out.split())
    return tuple(int(values[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def main():
    window, out = sys.argv[1], sys.argv[2]
    x, y, w, h = geometry(window)
    screen = ImageGrab.grab(xdisplay=os.environ["DISPLAY"])
    screen.crop((x, y, x + w, y + h)).save(out)


if __name__ == "__main__":
    main()
