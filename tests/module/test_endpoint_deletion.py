"""delete_ of every endpoint class, swept from the manifest: it destroys the
endpoint whether its proxy owns it or not, leaves the proxy empty (send()
too refuses it), and neither a second delete_ nor the proxy's own end frees
anything again."""
import gc
import re

import pytest

from helpers import error_of, model_manifest


MODEL = model_manifest()
ENDPOINTS = [(m["name"], cls) for m in MODEL["modules"] for cls in m["endpoints"]]


def test_the_manifest_names_every_endpoint_class(vp):
    classes = {n for n in dir(vp) if re.fullmatch(r"M_[A-Za-z]+_(Service|Client)", n)}
    assert len(ENDPOINTS) == 104 and {cls for _, cls in ENDPOINTS} == classes


# How the proxy comes to the delete_: (what delete_ is given, the endpoint
# that must be left, or None).
def owning(vp, ep):
    return ep, None


def thisown_cleared(vp, ep):
    ep.thisown = False
    return ep, None


def pointer_object_disowned(vp, ep):
    ep.this.disown()
    return ep.this, None


def moved_from(vp, ep):
    return ep, type(ep)(ep)


@pytest.mark.parametrize("give", [owning, thisown_cleared, pointer_object_disowned, moved_from])
def test_delete_destroys_the_endpoint_and_empties_the_proxy(vp, raw, domain, give):
    session = vp.quarnix_actors_SessionFactory.instance().getSession(domain)
    wrong = {}
    for module, cls in ENDPOINTS:
        side = cls[len(module) + 1:]
        find = session.findServices if side == "Service" else session.findClients
        ep = getattr(vp, cls).createWriteOnly(session, "deleted")
        ep.send()  # the proxy keeps its sender
        target, left = give(vp, ep)
        delete = getattr(raw, "delete_" + cls)
        got = [delete(target), [i.actorId for i in find(module)], error_of(ep.isValid), error_of(ep.send)[0],
               delete(ep)]
        # An emptied proxy that takes ownership again frees nothing when it goes.
        ep.thisown = True
        del ep, target
        gc.collect()
        got.append([i.actorId for i in find(module)])
        kept = [left.actorInfo().actorId] if left else []
        nullref = f"invalid null reference in method '{cls}_isValid', argument 1 of type '{module}::{side} const *'"
        if got != [None, kept, (ValueError, nullref), ValueError, None, kept]:
            wrong[cls] = got
    assert not wrong
