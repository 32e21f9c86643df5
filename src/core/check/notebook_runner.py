"""Runs a notebook cell by cell in a python3 kernel and reports as it goes.

Usage: python notebook_runner.py <notebook.ipynb> <seconds per cell>

Velnarod writes this file into a fresh working folder and reads standard
output: one JSON object per line, nothing else. Events, in order:
  {"event": "start", "cells": <code cells>}
  {"event": "cell", "index": <cell position>, "ok": bool, "ename", "evalue",
   "traceback" (plain text), "seconds", "execution_count", "kinds", "outputs"}
  {"event": "done"}
or, when the run cannot go on, {"event": "failed", "message": ...}, and when
a module we need is missing, {"event": "missing", "module": ...}.
"""

import json
import os
import re
import signal
import sys
import time

ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")


def open_protocol():
    """Our own copy of standard output for the protocol; fd 1 then goes to
    standard error, so that whatever the kernel or a library writes there
    cannot break a line of ours."""
    out = os.fdopen(os.dup(1), "w", encoding="ascii", buffering=1)
    os.dup2(2, 1)
    return out


def make_emit(out):
    def emit(**event):
        out.write(json.dumps(event, ensure_ascii=True) + "\n")
        out.flush()

    return emit


def use_own_interpreter(km):
    """The notebook's python3 kernel, started by this very interpreter: a
    kernel spec installed elsewhere may name a Python without our packages."""
    try:
        from ipykernel.kernelspec import RESOURCES, get_kernel_dict
        from jupyter_client.kernelspec import KernelSpec

        km._kernel_spec = KernelSpec(resource_dir=RESOURCES, **get_kernel_dict())
    except Exception:  # an older or newer layout: the installed spec it is
        pass


def kernel_pid(km):
    provisioner = getattr(km, "provisioner", None)
    process = getattr(provisioner, "process", None) or getattr(km, "kernel", None)
    return getattr(process, "pid", None)


def stop_on_terminate(client):
    """The kernel runs in a session of its own; on our way out it goes too."""

    def stop(signum, frame):
        pid = kernel_pid(client.km) if client.km is not None else None
        if pid and hasattr(os, "killpg"):
            try:
                os.killpg(pid, signal.SIGKILL)
            except OSError:
                pass
        os._exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)


def cell_event(index, cell, seconds):
    outputs = [dict(o) for o in cell.get("outputs", [])]
    error = next((o for o in outputs if o.get("output_type") == "error"), None)
    event = {
        "event": "cell",
        "index": index,
        "ok": error is None,
        "seconds": round(seconds, 3),
        "execution_count": cell.get("execution_count"),
        "kinds": [o.get("output_type") for o in outputs],
        "outputs": outputs,
    }
    if error is not None:
        event["ename"] = error.get("ename", "")
        event["evalue"] = error.get("evalue", "")
        event["traceback"] = ANSI.sub("", "\n".join(error.get("traceback", [])))
    return event


def timeout_event(index, cell, seconds, limit):
    event = cell_event(index, cell, seconds)
    event.update(ok=False, ename="TimeoutError",
                 evalue=f"the cell ran longer than {limit} seconds", traceback="")
    return event


def run(notebook_path, limit, emit):
    try:
        import nbformat
        from nbclient import NotebookClient
        from nbclient.exceptions import CellTimeoutError, DeadKernelError
    except ImportError as e:
        emit(event="missing", module=e.name or str(e))
        return 3
    nb = nbformat.read(notebook_path, as_version=4)
    code = [i for i, c in enumerate(nb.cells) if c.cell_type == "code"]
    emit(event="start", cells=len(code))
    client = NotebookClient(nb, timeout=limit, kernel_name="python3", allow_errors=True,
                            resources={"metadata": {"path": os.getcwd()}})
    client.km = client.create_kernel_manager()
    use_own_interpreter(client.km)
    stop_on_terminate(client)
    try:
        with client.setup_kernel():
            for index in code:
                started = time.monotonic()
                try:
                    client.execute_cell(nb.cells[index], index)
                except CellTimeoutError:
                    emit(**timeout_event(index, nb.cells[index], time.monotonic() - started, limit))
                    return 0
                emit(**cell_event(index, nb.cells[index], time.monotonic() - started))
    except DeadKernelError as e:
        emit(event="failed", message=f"the kernel died: {e}")
        return 2
    except Exception as e:  # the kernel did not start, or the client broke
        emit(event="failed", message=f"{type(e).__name__}: {e}")
        return 2
    emit(event="done")
    return 0


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    emit = make_emit(open_protocol())
    sys.exit(run(sys.argv[1], int(sys.argv[2]), emit))


if __name__ == "__main__":
    main()
