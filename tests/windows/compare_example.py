#!/usr/bin/python3
"""Converts the bundled example pair with the Linux corvenna-cli and with corvenna-cli.exe under
Wine, then compares the two workbooks part by part: the same parts in the same order, each stored
the same way and holding the same bytes once unpacked. Only the ZIP timestamps may differ.

compare_example.py --linux-cli PATH --windows-cli PATH --examples DIR --work DIR -- EMULATOR...
"""
import argparse
import pathlib
import shutil
import subprocess
import sys
import zipfile


def windows_path(path):
    """The path as a Windows program under Wine sees it: Wine's drive Z: is the root folder."""
    return "Z:" + str(path).replace("/", "\\")


def convert(command, label):
    result = subprocess.run(command, capture_output=True, timeout=300)
    if result.returncode != 0:
        sys.exit(f"the {label} corvenna-cli failed (exit {result.returncode}):\n"
                 + result.stdout.decode(errors="replace") + result.stderr.decode(errors="replace"))


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(linux, windows):
    """Lists the differences between the two packages; empty when they are the same."""
    problems = []
    with zipfile.ZipFile(linux) as left, zipfile.ZipFile(windows) as right:
        left_names = [info.filename for info in left.infolist()]
        right_names = [info.filename for info in right.infolist()]
        if left_names != right_names:
            problems.append(f"parts differ:\n  Linux:   {left_names}\n  Windows: {right_names}")
        for name in left_names:
            if name not in right_names:
                continue
            left_info, right_info = left.getinfo(name), right.getinfo(name)
            if left_info.compress_type != right_info.compress_type:
                problems.append(f"{name}: stored with method {left_info.compress_type} on Linux, "
                                f"{right_info.compress_type} on Windows")
            a, b = left.read(name), right.read(name)
            if a != b:
                at = first_difference(a, b)
                problems.append(
                    f"{name}: {len(a)} bytes on Linux, {len(b)} on Windows, first difference at "
                    f"byte {at}:\n  Linux:   {a[max(0, at - 60):at + 60]!r}\n"
                    f"  Windows: {b[max(0, at - 60):at + 60]!r}")
        return problems, len(left_names)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--linux-cli", required=True)
    parser.add_argument("--windows-cli", required=True)
    parser.add_argument("--examples", required=True, type=pathlib.Path)
    parser.add_argument("--work", required=True, type=pathlib.Path)
    parser.add_argument("emulator", nargs="+")
    args = parser.parse_args()

    saf = args.examples / "Tower_SAF.xlsx"
    forces = args.examples / "Tower_MemberForces.xlsx"
    shutil.rmtree(args.work, ignore_errors=True)
    linux_out = args.work / "linux" / "Tower_Combined.xlsx"
    # The Windows side writes into a folder it creates, both names with blanks and letters
    # beyond ASCII.
    windows_out = args.work / "Windows Ergebnis \u00fc" / "Tower Combined \u03a9.xlsx"
    linux_out.parent.mkdir(parents=True)

    convert([args.linux_cli, str(saf), str(forces), str(linux_out)], "Linux")
    convert(args.emulator + [args.windows_cli, windows_path(saf), windows_path(forces),
                             windows_path(windows_out)], "Windows")

    problems, parts = compare(linux_out, windows_out)
    if problems:
        sys.exit("The Windows workbook differs from the Linux one:\n" + "\n".join(problems))
    print(f"The Windows and Linux workbooks hold the same {parts} parts, byte for byte.")


if __name__ == "__main__":
    main()
