"""Reads a workbook with openpyxl and prints every sheet's cells as JSON: for each sheet a
list of rows, each cell [data_type, value] (data_type 's' text, 'n' number, 'b' true/false,
None for an empty cell)."""
import json
import sys

import openpyxl

book = openpyxl.load_workbook(sys.argv[1], read_only=True, data_only=False)
sheets = {}
for sheet in book.worksheets:
    rows = []
    for row in sheet.iter_rows():
        rows.append([[cell.data_type if cell.value is not None else None, cell.value]
                     for cell in row])
    sheets[sheet.title] = rows
print(json.dumps(sheets, ensure_ascii=False))
