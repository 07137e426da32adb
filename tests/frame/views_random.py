"""Random runs of ordinary sequence operations with item views, field views,
chains of them and iterators, checked against a model of the contents.

Run as `views_random.py SEED... [--seconds S] [--steps N]`; prints one line per
seed and exits 0 when every run ended as the model says. An iterator whose
model says nothing changed must work and show the model's value; an item view
must do so while its sequence keeps its storage block and its slot is inside
the sequence, showing what is in the slot now. One whose storage changed must
raise, or show what is now at its place (storage that came back to the same
place); one of a deleted record or sequence must raise.
"""
import argparse
import gc
import random
import sys
import time

import _vantrelpython as raw
import vantrelpython as vp

STALE = (ValueError, RuntimeError)
VERSIONS = {}  # id of a model list: [the list, its version, its storage block]


def bump(lst):
    """The storage of the sequence that lst models may have moved."""
    VERSIONS.setdefault(id(lst), [lst, 0, 0])[1] += 1


def move(lst):
    """The sequence that lst models may have a new storage block."""
    VERSIONS.setdefault(id(lst), [lst, 0, 0])[2] += 1


class Seq:
    """A sequence handle: the Python object and its model (a list shared
    with its owner's model), its version (bumped whenever its storage may
    have moved), and what it hangs on (None for an owned sequence)."""

    def __init__(self, obj, model, kind, parent=None, record=None):
        self.obj, self.model, self.kind, self.parent, self.record = obj, model, kind, parent, record
        self.deleted = False
        self.elem = parent.current() if parent else None  # the record that holds it
        # Handles of one place share its version.
        self.place = model if parent is None else self.elem["doubles"]
        VERSIONS.setdefault(id(self.place), [self.place, 0, 0])

    @property
    def version(self):
        return VERSIONS[id(self.place)][1]

    @property
    def block(self):
        return VERSIONS[id(self.place)][2]

    def intact(self):
        """The model says every link up to the root kept its storage (an
        element assignment replaces the sequences of the element)."""
        if self.deleted or (self.record is not None and self.record["deleted"]):
            return False
        return self.parent is None or (self.parent.intact() and self.parent.current() is self.elem)

    def gone(self):
        """The root record or sequence was deleted."""
        if self.deleted or (self.record is not None and self.record["deleted"]):
            return True
        return self.parent is not None and self.parent.seq.gone()

    def current(self):
        """The model list at this place now, or None when the place is gone."""
        if self.parent is None:
            return self.model
        elem = self.parent.current()
        return None if elem is None else elem["doubles"]


class Item:
    """An item view of a props sequence at index k."""

    def __init__(self, seq, k):
        self.seq, self.k, self.block = seq, k, seq.block
        self.obj = seq.obj[k]

    def intact(self):
        """The same storage block, and the slot inside the sequence."""
        return self.seq.intact() and self.seq.block == self.block and self.current() is not None

    def current(self):
        lst = self.seq.current()
        return lst[self.k] if lst is not None and self.k < len(lst) else None


class Iter:
    def __init__(self, seq, obj, k):
        self.seq, self.obj, self.k, self.version = seq, obj, k, seq.version

    def intact(self):
        return self.seq.intact() and self.seq.version == self.version


class Run:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.seqs, self.items, self.iters, self.records = [], [], [], []
        self.steps = 0

    # ------------------------------------------------------------ makers
    def prop(self):
        name = "n%d-" % self.rng.randrange(1000) + "x" * self.rng.choice((0, 5, 40))
        doubles = [float(self.rng.randrange(100)) for _ in range(self.rng.randrange(3))]
        return vp.M_Common_PropertyType(name, "", doubles, [], 0), {"name": name, "doubles": doubles}

    def new_props(self):
        obj, model = vp.M_Common_PropertyOptionalType(), []
        for _ in range(self.rng.randrange(4)):
            p, m = self.prop()
            obj.append(p)
            model.append(m)
        if self.rng.random() < 0.5:
            self.seqs.append(Seq(obj, model, "props"))
            return
        rec = vp.M_Device_DeviceSettingsType()
        rec.AdditionalInfo = obj
        state = {"obj": rec, "deleted": False}
        self.records.append(state)
        self.seqs.append(Seq(rec.AdditionalInfo, model, "props", record=state))

    def live(self, pool):
        return [x for x in pool if not x.gone()] if pool is self.seqs else pool

    # ------------------------------------------------------------ checks
    def check_item(self, item):
        try:
            name = item.obj.Name
        except STALE:
            assert not item.intact(), "an intact item view raised"
            return
        assert not item.seq.gone(), "an item view of a deleted sequence read"
        elem = item.current()
        assert elem is not None and name == elem["name"], (name, elem, item.intact())

    def check_seq(self, s):
        try:
            got = list(s.obj)
        except STALE:
            assert not s.intact(), "an intact sequence raised"
            return
        assert not s.gone(), "a sequence of a deleted owner read"
        want = s.current()
        if s.kind == "props":
            got = [p.Name for p in got]
            want = None if want is None else [m["name"] for m in want]
        assert got == want, (got, want, s.intact())

    def check_iter(self, it):
        try:
            value = it.obj.value()
        except StopIteration:
            cur = it.seq.current()
            assert not it.intact() or (cur is not None and it.k >= len(cur)), "an intact iterator stopped early"
            return
        except STALE:
            assert not it.intact(), "an intact iterator raised"
            return
        assert not it.seq.gone()
        want = it.seq.current()
        assert want is not None and it.k < len(want), "an iterator read past its sequence"
        want = want[it.k]
        if it.seq.kind == "props":
            value, want = value.Name, want["name"]
        assert value == want, (value, want)

    # ------------------------------------------------------------ operations
    def mutate(self, s):
        """One changing operation on s, applied to the model too."""
        obj, model, r = s.obj, s.current(), self.rng
        if model is None or not s.intact():
            # A change through a stale view is refused, unless its storage
            # came back to the same place, length and capacity.
            v, m = self.value(s)
            try:
                obj.append(v)
            except STALE:
                return
            assert not s.gone() and model is not None, "a change through a view of a deleted owner"
            model.append(m)
            bump(model)
            move(model)
            return
        before = (len(obj), obj.capacity())
        op = r.choice(("append", "insert", "erase", "clear", "resize", "pop", "reserve", "set", "delslice",
                       "assign", "swap"))
        n = len(model)
        if op == "append":
            v, m = self.value(s)
            obj.append(v)
            model.append(m)
        elif op == "insert":
            k = r.randrange(n + 1)
            v, m = self.value(s)
            obj.insert(obj.begin() + k, v)
            model.insert(k, m)
        elif op == "erase" and n:
            k = r.randrange(n)
            obj.erase(obj.begin() + k)
            del model[k]
        elif op == "clear":
            obj.clear()
            model.clear()
        elif op == "resize":
            k = r.randrange(6)
            obj.resize(k)
            del model[k:]
            model.extend(({"name": "", "doubles": []} if s.kind == "props" else 0.0) for _ in range(k - len(model)))
        elif op == "pop" and n:
            got = obj.pop()
            want = model.pop()
            assert (got.Name == want["name"]) if s.kind == "props" else got == want
        elif op == "reserve":
            obj.reserve(r.randrange(12))
        elif op == "set" and n:
            k = r.randrange(n)
            v, m = self.value(s)
            obj[k] = v
            model[k] = m
            return  # keeps every view
        elif op == "delslice" and n:
            i, j = sorted((r.randrange(n + 1), r.randrange(n + 1)))
            del obj[i:j]
            del model[i:j]
        elif op == "assign":
            k = r.randrange(4)
            v, m = self.value(s)
            obj.assign(k, v)
            model[:] = [m if s.kind != "props" else {"name": m["name"], "doubles": list(m["doubles"])}
                        for _ in range(k)]
        elif op == "swap":
            others = [o for o in self.seqs if o is not s and o.kind == s.kind and o.intact()
                      and o.current() is not None]
            if not others:
                return
            o = r.choice(others)
            obj.swap(o.obj)
            om = o.current()
            model[:], om[:] = list(om), list(model)
            for lst in (model, om):
                bump(lst)
                move(lst)
            return
        if (len(obj), obj.capacity()) != before or op in ("clear", "erase", "insert", "delslice", "resize"):
            bump(model)
        if obj.capacity() != before[1]:
            move(model)

    def value(self, s):
        if s.kind == "props":
            return self.prop()
        x = float(self.rng.randrange(100))
        return x, x

    def step(self):
        r = self.rng
        self.steps += 1
        seqs = [s for s in self.seqs if not s.gone()]
        choice = r.random()
        if not seqs or choice < 0.08:
            self.new_props()
        elif choice < 0.45:
            self.mutate(r.choice(seqs))
        elif choice < 0.55:
            s = r.choice([s for s in seqs if s.kind == "props"] or seqs)
            if s.kind == "props" and s.intact() and s.current():
                self.items.append(Item(s, r.randrange(len(s.current()))))
        elif choice < 0.62:
            items = [i for i in self.items if i.intact()]
            if items:
                item = r.choice(items)
                doubles = Seq(item.obj.DoubleValue, None, "doubles", parent=item)
                self.seqs.append(doubles)
        elif choice < 0.70:
            s = r.choice(seqs)
            if s.intact() and s.current() is not None:
                k = r.randrange(len(s.current()) + 1)
                self.iters.append(Iter(s, s.obj.begin() + k, k))
        elif choice < 0.85:
            for pool, check in ((self.items, self.check_item), (self.seqs, self.check_seq),
                                (self.iters, self.check_iter)):
                if pool:
                    check(r.choice(pool))
        elif choice < 0.90:
            # Delete a root: an owned sequence or a record.
            roots = [s for s in seqs if s.parent is None and s.record is None] + \
                    [rec for rec in self.records if not rec["deleted"]]
            if roots:
                root = r.choice(roots)
                if isinstance(root, Seq):
                    raw.delete_M_Common_PropertyOptionalType(root.obj)
                    root.deleted = True
                else:
                    raw.delete_M_Device_DeviceSettingsType(root["obj"])
                    root["deleted"] = True
        else:
            # Drop references: views and iterators keep what they need alive.
            for pool in (self.items, self.iters, self.seqs):
                if len(pool) > 6:
                    del pool[r.randrange(len(pool))]
            if r.random() < 0.1:
                gc.collect()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("seeds", type=int, nargs="+")
    parser.add_argument("--seconds", type=float, default=2.0)
    parser.add_argument("--steps", type=int, default=400)
    args = parser.parse_args()
    for seed in args.seeds:
        run = Run(seed)
        deadline = time.monotonic() + args.seconds
        try:
            while run.steps < args.steps and time.monotonic() < deadline:
                run.step()
            for pool, check in ((run.items, run.check_item), (run.seqs, run.check_seq),
                                (run.iters, run.check_iter)):
                for x in pool:
                    check(x)
        except AssertionError as e:
            print(f"seed {seed}: step {run.steps}: {e}", flush=True)
            return 1
        print(f"seed {seed}: {run.steps} steps", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
