#!/usr/bin/env python3
"""Reads and fills exported workbooks for the tests, through openpyxl (an
independent reader): what a spreadsheet program would see in them.

  workbook.py facts BOOK.xlsx
      prints the workbook as JSON: sheet names, the frozen cell, protection,
      column widths and every cell of the first sheet (value or formula,
      type, number format, locked, wrapped).
  workbook.py fill BOOK.xlsx OUT.csv [CELL=TEXT]...
      types each TEXT into CELL ("E3=12,5"; a number when it reads as one) as
      a user would, refusing a cell the sheet's protection locks (exit 3), and
      saves the sheet as a ";" CSV the Brazilian way (formulas as their
      cached results, numbers with a decimal comma).
"""
import csv
import json
import sys

import openpyxl


def facts(path):
    book = openpyxl.load_workbook(path)
    sheet = book.worksheets[0]
    cells = []
    for row in sheet.iter_rows():
        cells.append([{
            "value": c.value,
            "type": c.data_type,
            "format": c.number_format,
            "locked": bool(c.protection.locked),
            "wrap": bool(c.alignment.wrap_text),
        } for c in row])
    widths = {k: v.width for k, v in sheet.column_dimensions.items()}
    print(json.dumps({
        "sheets": book.sheetnames,
        "freeze": sheet.freeze_panes,
        "protected": bool(sheet.protection.sheet),
        "password": sheet.protection.password,
        "widths": widths,
        "cells": cells,
    }))


def number_text(value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        return "" if value is None else str(value)
    if isinstance(value, float) and value.is_integer():
        value = int(value)
    return repr(value).replace(".", ",")


def fill(path, out, assignments):
    book = openpyxl.load_workbook(path, data_only=True)
    sheet = book.worksheets[0]
    for assignment in assignments:
        name, text = assignment.split("=", 1)
        cell = sheet[name]
        if sheet.protection.sheet and cell.protection.locked:
            print("célula bloqueada: " + name, file=sys.stderr)
            sys.exit(3)
        try:
            cell.value = float(text.replace(".", "").replace(",", "."))
        except ValueError:
            cell.value = text
    with open(out, "w", newline="", encoding="utf-8") as f:
        writer = csv.writer(f, delimiter=";", lineterminator="\r\n")
        for row in sheet.iter_rows(values_only=True):
            writer.writerow([number_text(v) for v in row])


if __name__ == "__main__":
    if len(sys.argv) == 3 and sys.argv[1] == "facts":
        facts(sys.argv[2])
    elif len(sys.argv) >= 4 and sys.argv[1] == "fill":
        fill(sys.argv[2], sys.argv[3], sys.argv[4:])
    else:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
