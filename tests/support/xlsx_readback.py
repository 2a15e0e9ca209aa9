#!/usr/bin/python3
"""Reads back, with openpyxl on the host, the workbooks a Windows run of tst_xlsx (under
Wine) left in FOLDER: each NAME.xlsx must be there and hold the test's sheet, each cell of
the type it was written as, numbers with their decimals (a comma-decimal locale while
writing must not show).

Usage: xlsx_readback.py FOLDER NAME...
"""
import os
import sys

import openpyxl

EXPECTED = [
    [("s", "text"), ("s", "number"), ("s", "flag")],
    [("s", "=1+1"), ("n", 3.5), ("b", True)],
    [("s", "007"), ("n", -0.25), ("b", False)],
]


def cells(path):
    book = openpyxl.load_workbook(path, read_only=True, data_only=False)
    sheet = book["Sheet"]
    return [[(cell.data_type, cell.value) for cell in row] for row in sheet.iter_rows()]


def main():
    folder, names = sys.argv[1], sys.argv[2:]
    failed = False
    for name in names:
        path = os.path.join(folder, name + ".xlsx")
        if not os.path.exists(path):
            print(f"FAIL {name}: {path} is missing (did tst_xlsx run under Wine?)")
            failed = True
            continue
        try:
            got = cells(path)
        except Exception as error:  # a workbook openpyxl cannot read at all
            print(f"FAIL {name}: openpyxl cannot read it: {error!r}")
            failed = True
            continue
        if got != EXPECTED:
            print(f"FAIL {name}: {got} instead of {EXPECTED}")
            failed = True
        else:
            print(f"PASS {name}")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
