"""Random runs of set and map operations with iterators held across them,
checked against a model of the tree and of where each iterator stands.

Run as `trees_random.py SEED... [--steps N]`; prints one line per seed and
exits 0 when every run ended as the model says.

A forward iterator stands on an element (or the end); a reverse one
designates an element (or, at the reverse end, stands on its base, the first
element or the end). Either works while that element is in the tree, and
steps within what the tree holds now; once the element is removed it
refuses. An element removed and added again may come back in the same node:
an iterator of it may then refuse or work, and is dropped after one use.
"""
import argparse
import random
import sys

import vantrelpython as vp

KEYS = "abcdefg"
REMOVED = "the iterator's element was removed from its container"


class Tree:
    """One container and its model: key -> [generation, value]."""

    def __init__(self, kind, rng):
        self.kind, self.rng, self.gen = kind, rng, 0
        self.obj = {"set": vp.std_set_string, "actors": vp.std_set_quarnix_actors_ActorInfo,
                    "map": vp.std_map_k_string_v_vector_string}[kind]()
        self.model = {}
        self.removed = set()  # keys removed since their node was made

    def keys(self):
        return sorted(self.model)

    def element(self, k):
        if self.kind == "actors":
            a = vp.quarnix_actors_ActorInfo()
            a.actorId = k
            return a
        return k

    def key_of(self, value):
        if self.kind == "actors":
            return value.actorId
        if self.kind == "map":
            return value[0]
        return value

    def check_value(self, value, k):
        assert self.key_of(value) == k, (value, k)
        if self.kind == "map":
            assert list(value[1]) == self.model[k][1], (value, self.model[k])

    def add(self, k):
        if k in self.model:
            if self.kind == "map":  # assignment in place: same node
                v = [self.rng.choice("xyz")]
                self.obj[k] = v
                self.model[k][1] = v
            else:
                self.obj.add(self.element(k))
            return
        self.gen += 1
        v = [self.rng.choice("xyz")]
        if self.kind == "map":
            self.obj[k] = v
        else:
            self.obj.add(self.element(k))
        self.model[k] = [self.gen, v]

    def remove(self, k, how):
        present = k in self.model
        if how == "erase":
            n = self.obj.erase(self.element(k) if self.kind != "map" else k)
            assert n == (1 if present else 0)
        elif how == "discard" and self.kind != "map":
            self.obj.discard(self.element(k))
        elif present:  # del m[k]; sets: discard
            if self.kind == "map":
                del self.obj[k]
            else:
                self.obj.discard(self.element(k))
        else:
            return
        self.model.pop(k, None)

    def clear(self):
        self.obj.clear()
        self.model.clear()

    def check_contents(self):
        got = [self.key_of(x) for x in (self.obj.items() if self.kind == "map" else self.obj)]
        assert got == self.keys(), (got, self.keys())


class Iter:
    """An iterator and where the model says it stands: forward ('at', key,
    gen) or ('end',); reverse ('elem', key, gen), ('base', key, gen) or
    ('base_end',)."""

    def __init__(self, tree, it, reverse, state):
        self.tree, self.it, self.reverse, self.state = tree, it, reverse, state

    def status(self):
        """'ok', 'removed' or 'either' (its key came back: the node may be the same)."""
        if len(self.state) == 1:
            return "ok"
        _, k, g = self.state
        entry = self.tree.model.get(k)
        if entry is None:
            return "removed"
        return "ok" if entry[0] == g else "either"

    # Positions: a forward iterator's index in the keys (len: the end); a
    # reverse iterator's base index (0: the reverse end).
    def pos(self):
        keys = self.tree.keys()
        kind = self.state[0]
        if kind == "at":
            return keys.index(self.state[1])
        if kind == "elem":
            return keys.index(self.state[1]) + 1
        if kind == "base":
            return keys.index(self.state[1])
        return len(keys)

    def place(self, p):
        keys, m = self.tree.keys(), self.tree.model
        if not self.reverse:
            self.state = ("at", keys[p], m[keys[p]][0]) if p < len(keys) else ("end",)
        elif p > 0:
            self.state = ("elem", keys[p - 1], m[keys[p - 1]][0])
        elif keys:
            self.state = ("base", keys[0], m[keys[0]][0])
        else:
            self.state = ("base_end",)

    def readable(self, p):
        n = len(self.tree.keys())
        return p > 0 if self.reverse else p < n

    def read(self, p):
        return self.tree.keys()[p - 1 if self.reverse else p]

    def rooms(self, p):
        """Room to step forward and back."""
        n = len(self.tree.keys())
        return (p, n - p) if self.reverse else (n - p, p)

    def step(self, p, n, forward):
        """Where n steps lead and whether they stop at an end."""
        room = self.rooms(p)[0 if forward else 1]
        d = min(n, room)
        if self.reverse == forward:
            d = -d
        return p + d, n > room


def expect(fn):
    """Runs fn: ('value', what it returned), ('stop', None) or ('removed', None)."""
    try:
        return ("value", fn())
    except StopIteration:
        return ("stop", None)
    except RuntimeError as e:
        assert str(e) == REMOVED, str(e)
        return ("removed", None)


def use(rng, tree, holder, pool):
    """One operation on a held iterator, checked against the model."""
    op = rng.choice(["value", "next", "previous", "incr", "decr", "advance", "copy", "distance", "compare",
                     "plus"])
    status = holder.status()
    it = holder.it
    n = rng.choice([1, 1, 1, 2, 3])
    calls = {
        "value": lambda: it.value(),
        "next": lambda: it.next(),
        "previous": lambda: it.previous(),
        "incr": lambda: it.incr(n),
        "decr": lambda: it.decr(n),
        "copy": lambda: it.copy(),
        "plus": lambda: it + 1,
    }
    if op in ("distance", "compare"):
        others = [o for o in pool if o is not holder and o.reverse == holder.reverse and o.status() == "ok"]
        if not others or status != "ok":
            return
        other = rng.choice(others)
        if op == "distance":
            steps = holder.pos() - other.pos()
            assert (it - other.it) == (-steps if holder.reverse else steps), (holder.state, other.state)
        else:
            same = it == other.it
            assert same == (other.pos() == holder.pos()), (holder.state, other.state)
            assert (it != other.it) == (not same)
        return
    if op == "advance":
        amount = rng.choice([-2, -1, 0, 1, 2])
        call = lambda: it.advance(amount)
    else:
        call = calls[op]
    got = expect(call)
    if op == "copy":  # made without a look at the tree: stands where the original does
        assert got[0] == "value"
        pool.append(Iter(tree, got[1], holder.reverse, holder.state))
        return
    if status == "removed" or (status == "either" and got[0] == "removed"):
        assert got[0] == "removed", (op, holder.state, got)
        if status == "either" or rng.random() < 0.5:
            pool.remove(holder)
        return
    if status == "either":
        pool.remove(holder)  # it worked: it stands on the node that came back
        k, g = holder.state[1], tree.model[holder.state[1]][0]
        holder.state = (holder.state[0], k, g)
    p = holder.pos()
    if op == "value":
        if holder.readable(p):
            assert got[0] == "value", (op, holder.state, got)
            tree.check_value(got[1], holder.read(p))
        else:
            assert got[0] == "stop", (op, holder.state, got)
    elif op == "next":
        if holder.readable(p):
            assert got[0] == "value", (op, holder.state, got)
            tree.check_value(got[1], holder.read(p))
            holder.place(holder.step(p, 1, True)[0])
        else:
            assert got[0] == "stop", (op, holder.state, got)
    elif op == "previous":
        q, stops = holder.step(p, 1, False)
        if stops:  # a step that stops there takes the place it stands on again
            assert got[0] == "stop", (op, holder.state, got)
            holder.place(p)
        else:
            assert got[0] == "value", (op, holder.state, got)
            holder.place(q)
            tree.check_value(got[1], holder.read(q))
    elif op in ("incr", "decr", "advance"):
        if op == "advance":
            forward, count = amount > 0, abs(amount)
        else:
            forward, count = op == "incr", n
        q, stops = holder.step(p, count, forward)
        assert got[0] == ("stop" if stops else "value"), (op, count, holder.state, got)
        holder.place(q)
    elif op == "plus":
        q, stops = holder.step(p, 1, True)
        assert got[0] == ("stop" if stops else "value"), (op, holder.state, got)


def make(rng, tree):
    keys = tree.keys()
    how = rng.choice(["begin", "end", "rbegin", "rend", "find", "lower_bound", "upper_bound", "iterator"])
    k = rng.choice(KEYS)
    el = tree.element(k) if tree.kind != "map" else k
    it = {"begin": lambda: tree.obj.begin(), "end": lambda: tree.obj.end(), "rbegin": lambda: tree.obj.rbegin(),
          "rend": lambda: tree.obj.rend(), "find": lambda: tree.obj.find(el),
          "lower_bound": lambda: tree.obj.lower_bound(el), "upper_bound": lambda: tree.obj.upper_bound(el),
          "iterator": lambda: tree.obj.iterator()}[how]()
    reverse = how in ("rbegin", "rend")
    holder = Iter(tree, it, reverse, None)
    if how in ("begin", "iterator"):
        p = 0
    elif how == "end":
        p = len(keys)
    elif how == "rbegin":
        p = len(keys)
    elif how == "rend":
        p = 0
    elif how == "find":
        p = keys.index(k) if k in tree.model else len(keys)
    elif how == "lower_bound":
        p = len([x for x in keys if x < k])
    else:
        p = len([x for x in keys if x <= k])
    holder.place(p)
    return holder


def change(rng, tree, pool):
    op = rng.choice(["add", "add", "add", "remove", "erase", "discard", "erase_at", "clear"])
    k = rng.choice(KEYS)
    if op == "add":
        tree.add(k)
    elif op in ("remove", "erase", "discard"):
        tree.remove(k, op)
    elif op == "erase_at":
        fwd = [h for h in pool if not h.reverse and h.status() == "ok" and h.state[0] == "at"]
        if not fwd:
            return
        h = rng.choice(fwd)
        tree.obj.erase(h.it)
        tree.model.pop(h.state[1])
    elif op == "clear" and rng.random() < 0.3:
        tree.clear()


def run(seed, steps):
    rng = random.Random(seed)
    tree = Tree(rng.choice(["set", "actors", "map"]), rng)
    pool = []
    for step in range(steps):
        r = rng.random()
        if r < 0.2 or not pool:
            if len(pool) < 12:
                pool.append(make(rng, tree))
        elif r < 0.45:
            change(rng, tree, pool)
            tree.check_contents()
        else:
            use(rng, tree, rng.choice(pool), pool)
        if len(pool) > 16:
            pool.pop(rng.randrange(len(pool)))
    return tree.kind


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("seeds", nargs="+", type=int)
    ap.add_argument("--steps", type=int, default=400)
    args = ap.parse_args()
    for seed in args.seeds:
        kind = run(seed, args.steps)
        print(f"seed {seed} ({kind}): {args.steps} steps", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
