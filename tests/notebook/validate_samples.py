#!/usr/bin/env python3
"""Checks the notebooks that write_samples writes with the reference nbformat
validator. Any validation error, warning or logged complaint fails the test,
and so does a notebook that nbformat would have to repair on reading.

Usage: /usr/bin/python3 validate_samples.py <path to notebook_samples>
"""

import json
import logging
import pathlib
import subprocess
import sys
import tempfile
import warnings

import nbformat

EXPECTED = [
    "empty.ipynb", "many_cells.ipynb", "mixed.ipynb", "title_only.ipynb", "with_outputs.ipynb"
]


class Complaints(logging.Handler):
    """Collects what nbformat logs instead of raising (reads() only logs)."""

    def __init__(self):
        super().__init__(logging.WARNING)
        self.records = []

    def emit(self, record):
        self.records.append(record.getMessage())


def joined_sources(raw):
    """The notebook as nbformat reads it: line pieces joined, nothing else."""
    for cell in raw["cells"]:
        if isinstance(cell.get("source"), list):
            cell["source"] = "".join(cell["source"])
    return raw


def problems_of(path, complaints):
    text = path.read_bytes().decode("utf-8")  # strict: the file must be UTF-8
    raw = json.loads(text)
    problems = []
    if text.endswith("\n"):
        problems.append("ends with a line feed")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        try:
            nb = nbformat.reads(text, as_version=nbformat.NO_CONVERT)
            nbformat.validate(nb)
        except Exception as e:  # ValidationError, or a warning turned error
            return problems + [f"{type(e).__name__}: {e}"]
    problems += complaints.records
    if json.loads(json.dumps(nb)) != joined_sources(raw):
        problems.append("nbformat changed the notebook while reading it")
    ids = [cell.get("id") for cell in raw["cells"]]
    if len(set(ids)) != len(ids):
        problems.append("cell ids are not unique")
    return problems


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    complaints = Complaints()
    logging.getLogger().addHandler(complaints)
    failed = False
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run([sys.argv[1], folder], check=True)
        written = sorted(p.name for p in pathlib.Path(folder).iterdir())
        if written != EXPECTED:
            print(f"expected {EXPECTED}, found {written}")
            failed = True
        for name in written:
            complaints.records.clear()
            problems = problems_of(pathlib.Path(folder) / name, complaints)
            for problem in problems:
                print(f"{name}: {problem}")
            failed = failed or bool(problems)
            if not problems:
                print(f"{name}: valid nbformat {nbformat.__version__} notebook")
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
