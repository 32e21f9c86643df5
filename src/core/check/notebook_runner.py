"""Runs a notebook cell by cell in a python3 kernel and reports as it goes.

Usage: python notebook_runner.py <notebook.ipynb> <seconds per cell> [<kernel memory MiB>]

Velnarod writes this file into a fresh working folder and reads standard
output: one JSON object per line, nothing else. Events, in order:
  {"event": "start", "cells": <code cells>}
  {"event": "cell", "index": <cell position>, "ok": bool, "ename", "evalue",
   "traceback" (plain text), "seconds", "execution_count", "kinds", "outputs"}
  {"event": "done"}
or, when the run cannot go on, {"event": "failed", "message": ...}, and when
a module we need is missing, {"event": "missing", "module": ...}.

What travels back is bounded, however much a cell writes: each text output
and each error trace is cut at TEXT_LIMIT bytes (the cut said in the text),
an image over IMAGE_LIMIT is dropped with a note in its place, and a cell's
event keeps whole outputs only while they fit in EVENT_LIMIT. A kernel that
grows past its memory limit is stopped and its cell fails with a MemoryError.
On Linux everything the kernel started, even in sessions of its own, is ended
with the run.
"""

import json
import os
import re
import signal
import sys
import threading
import time

ANSI = re.compile(r"\x1b\[[0-9;]*[A-Za-z]")
MIB = 1024 * 1024
TEXT_LIMIT = 1 * MIB
IMAGE_LIMIT = 5 * MIB
EVENT_LIMIT = 16 * MIB  # the program reads lines up to a little more
MEMORY_POLL = 0.05  # seconds
NOTE_ROOM = 256  # bytes, for the note that says what was cut


def cut_note(kind, limit):
    return f"\n[{kind} cut: only the first {limit // MIB} MiB is kept]\n"


def cut_text(text, limit=TEXT_LIMIT, kind="output"):
    size = len(text.encode("utf-8", "surrogatepass"))
    if size <= limit + NOTE_ROOM:  # a text cut once, with its note, stays as it is
        return text
    kept = text.encode("utf-8", "surrogatepass")[:limit].decode("utf-8", "ignore")
    return kept + cut_note(kind, limit)


def joined(text):
    return "".join(text) if isinstance(text, list) else (text or "")


def capped_data(data):
    """A rich output's data with every kind within its bound: text cut, an
    image too large dropped and said so in its plain text."""
    kept = {}
    notes = []
    for kind, value in data.items():
        value = joined(value) if isinstance(value, (list, str)) else value
        if kind.startswith("image/") and isinstance(value, str):
            if len(value) > IMAGE_LIMIT:
                notes.append(f"[{kind} image dropped: {len(value) // MIB} MiB, "
                             f"more than {IMAGE_LIMIT // MIB} MiB]")
                continue
            kept[kind] = value
        elif isinstance(value, str):
            kept[kind] = cut_text(value)
        elif len(json.dumps(value)) > TEXT_LIMIT:
            notes.append(f"[{kind} dropped: more than {TEXT_LIMIT // MIB} MiB]")
        else:
            kept[kind] = value
    if notes:
        kept["text/plain"] = "\n".join([kept.get("text/plain", "")] + notes).strip("\n")
    return kept


class StreamBudget:
    """The text a cell's stream outputs may still carry; what comes after the
    cut is dropped as it arrives, so a cell that prints without end costs no
    memory here."""

    def __init__(self):
        self.left = TEXT_LIMIT
        self.cut = False

    def take(self, out):
        """Whether the stream output stays; cuts the one that crosses the bound."""
        if self.cut:
            return False
        raw = joined(out.get("text")).encode("utf-8", "surrogatepass")
        if len(raw) <= self.left:
            self.left -= len(raw)
            return True
        out["text"] = raw[: self.left].decode("utf-8", "ignore") + cut_note("output", TEXT_LIMIT)
        self.cut = True
        return True


def capped_outputs(outputs):
    """Whole outputs while they fit in a cell's event, then a note."""
    kept, used = [], 0
    for out in outputs:
        size = len(json.dumps(out, ensure_ascii=True))
        if used + size > EVENT_LIMIT:
            kept.append({"output_type": "stream", "name": "stderr",
                         "text": f"[{len(outputs) - len(kept)} more outputs dropped: "
                                 f"more than {EVENT_LIMIT // MIB} MiB in all]\n"})
            break
        kept.append(out)
        used += size
    return kept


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


def kill_kernel(km):
    """The kernel runs in a session and process group of its own."""
    pid = kernel_pid(km) if km is not None else None
    if pid and hasattr(os, "killpg"):
        try:
            os.killpg(pid, signal.SIGKILL)
        except OSError:
            pass


def adopt_orphans():
    """On Linux we become the parent of whatever a cell starts and leaves
    behind, even in a session of its own (setsid), so that we can end it."""
    if not sys.platform.startswith("linux"):
        return
    try:
        import ctypes

        PR_SET_CHILD_SUBREAPER = 36
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0)
    except (OSError, AttributeError):
        pass


def descendants():
    """Our living descendants, from /proc."""
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as f:
                stat = f.read()
            state, ppid = stat[stat.rindex(b")") + 2:].split()[:2]
        except (OSError, ValueError):
            continue
        if state != b"Z":
            children.setdefault(int(ppid), []).append(int(entry))
    found, todo = [], [os.getpid()]
    while todo:
        for child in children.get(todo.pop(), []):
            found.append(child)
            todo.append(child)
    return found


def end_descendants():
    """Kills everything we started and everything it started, and reaps what
    was handed to us."""
    if not sys.platform.startswith("linux"):
        return
    for _ in range(50):
        pids = descendants()
        for pid in pids:
            try:
                os.kill(pid, signal.SIGKILL)
            except OSError:
                pass
        try:
            while os.waitpid(-1, os.WNOHANG)[0] != 0:
                pass
        except ChildProcessError:
            pass
        if not pids:
            return
        time.sleep(0.02)


class MemoryWatch(threading.Thread):
    """Stops the kernel once its resident memory passes the limit (Linux)."""

    def __init__(self, km, limit):
        super().__init__(daemon=True)
        self.km = km
        self.limit = limit
        self.hit = False
        self.done = threading.Event()

    def run(self):
        pid = kernel_pid(self.km)
        if not pid or not os.path.exists(f"/proc/{pid}/statm"):
            return
        page = os.sysconf("SC_PAGE_SIZE")
        while not self.done.wait(MEMORY_POLL):
            try:
                with open(f"/proc/{pid}/statm") as f:
                    resident = int(f.read().split()[1]) * page
            except (OSError, ValueError, IndexError):
                return
            if resident > self.limit:
                self.hit = True
                kill_kernel(self.km)
                return


def stop_on_terminate(client):
    """On our way out the kernel goes too, with everything it started."""

    def stop(signum, frame):
        kill_kernel(client.km)
        end_descendants()
        os._exit(128 + signum)

    signal.signal(signal.SIGTERM, stop)


def capped_client(base):
    """The notebook client, keeping every output within its bound as it
    arrives."""

    class CappedClient(base):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            self.budgets = {}

        def output(self, outs, msg, display_id, cell_index):
            out = super().output(outs, msg, display_id, cell_index)
            if out is None:
                return None
            if out.get("output_type") == "stream":
                if not self.budgets.setdefault(cell_index, StreamBudget()).take(out):
                    if outs and outs[-1] is out:
                        outs.pop()
                    return None
            elif "data" in out:
                out["data"] = capped_data(out["data"])
            elif out.get("output_type") == "error":
                out["evalue"] = cut_text(out.get("evalue", ""))
                trace = "\n".join(out.get("traceback", []))
                if len(trace) > TEXT_LIMIT:
                    out["traceback"] = [cut_text(trace, kind="trace")]
            return out

    return CappedClient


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
        "outputs": capped_outputs(outputs),
    }
    if error is not None:
        event["ename"] = error.get("ename", "")
        event["evalue"] = cut_text(error.get("evalue", ""))
        trace = ANSI.sub("", "\n".join(error.get("traceback", [])))
        event["traceback"] = cut_text(trace, kind="trace")
    return event


def failed_event(index, cell, seconds, ename, evalue):
    event = cell_event(index, cell, seconds)
    event.update(ok=False, ename=ename, evalue=evalue, traceback="")
    return event


def run(notebook_path, limit, memory, emit):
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
    client = capped_client(NotebookClient)(
        nb, timeout=limit, kernel_name="python3", allow_errors=True,
        resources={"metadata": {"path": os.getcwd()}})
    client.km = client.create_kernel_manager()
    use_own_interpreter(client.km)
    stop_on_terminate(client)
    adopt_orphans()
    watch = MemoryWatch(client.km, memory * MIB)
    try:
        with client.setup_kernel():
            if memory > 0:
                watch.start()
            for index in code:
                started = time.monotonic()
                try:
                    client.execute_cell(nb.cells[index], index)
                except CellTimeoutError:
                    emit(**failed_event(index, nb.cells[index], time.monotonic() - started,
                                        "TimeoutError",
                                        f"the cell ran longer than {limit} seconds"))
                    return 0
                except DeadKernelError:
                    if not watch.hit:
                        raise
                    emit(**failed_event(index, nb.cells[index], time.monotonic() - started,
                                        "MemoryError",
                                        f"the cell used more than {memory} MiB of memory, "
                                        "so its kernel was stopped"))
                    return 0
                emit(**cell_event(index, nb.cells[index], time.monotonic() - started))
    except DeadKernelError as e:
        emit(event="failed", message=f"the kernel died: {e}")
        return 2
    except Exception as e:  # the kernel did not start, or the client broke
        emit(event="failed", message=f"{type(e).__name__}: {e}")
        return 2
    finally:
        watch.done.set()
        end_descendants()
    emit(event="done")
    return 0


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    emit = make_emit(open_protocol())
    memory = int(sys.argv[3]) if len(sys.argv) == 4 else 4096
    sys.exit(run(sys.argv[1], int(sys.argv[2]), memory, emit))


if __name__ == "__main__":
    main()
