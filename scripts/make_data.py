#!/usr/bin/env python3
"""Writes data/StandardSymbols.zsm and the example schemes in data/examples/.

The files are written in the stored form of the program's own writer (UTF-8 with
BOM, CR LF, two-space indentation, every attribute present), so that reading and
writing them back gives identical bytes; the round-trip tests check that.
Run from the repository root: python3 scripts/make_data.py
"""
import os
from xml.sax.saxutils import escape

ATTR_ESC = {'"': "&quot;", "\r": "&#13;", "\n": "&#10;", "\t": "&#9;"}


class E:
    def __init__(self, name, attrs=None, text=None, children=None, cdata=None):
        self.name, self.attrs, self.text = name, attrs or [], text
        self.children, self.cdata = children or [], cdata

    def render(self, depth, out):
        pad = "  " * depth
        attrs = "".join(f' {k}="{escape(str(v), ATTR_ESC)}"' for k, v in self.attrs)
        if self.cdata is not None:
            if not self.cdata:
                out.append(f"{pad}<{self.name}{attrs} />")
                return
            # Mixed content: the writer keeps every section on the element's line.
            sections = "".join(f"<![CDATA[{line}]]>" for line in self.cdata)
            out.append(f"{pad}<{self.name}{attrs}>{sections}</{self.name}>")
            return
        if self.text:
            out.append(f"{pad}<{self.name}{attrs}>{escape(self.text)}</{self.name}>")
        elif self.children:
            out.append(f"{pad}<{self.name}{attrs}>")
            for c in self.children:
                c.render(depth + 1, out)
            out.append(f"{pad}</{self.name}>")
        else:
            out.append(f"{pad}<{self.name}{attrs} />")


def document(children):
    out = ['<?xml version="1.0" encoding="UTF-8"?>']
    E("Zymoscope_Document", children=children).render(0, out)
    return ("\ufeff" + "\r\n".join(out) + "\r\n").encode("utf-8")


def tf(b):
    return "True" if b else "False"


def locals_(params):
    return E("ListOfLocalKineticParameters", [("NumberOfLocalKineticParameters", len(params))],
             children=[E("LocalKineticParameter", [("Name", n), ("Value", v), ("AllowMinusQuantity", tf(m))])
                       for n, v, m in params])


class Layer:
    """Symbols of one layer; reactant-like symbols first, numbered on output."""

    def __init__(self, name):
        self.name, self.reactants, self.reactions = name, [], []

    def reactant(self, kind, name, params, left=0, top=0, rtype="Variable", compartment=None,
                 points=None, target=None, size=50, amount=False):
        self.reactants.append(dict(kind=kind, name=name, params=params, left=left, top=top, rtype=rtype,
                                   compartment=compartment, points=points, target=target, size=size,
                                   amount=amount))

    def reaction(self, kind, name, params, left=0, top=0, size=50, **kw):
        self.reactions.append(dict(kind=kind, name=name, params=params, left=left, top=top, size=size, **kw))

    def element(self, layer_id, with_compartments):
        ids = {}
        n = 0
        for r in self.reactants:
            n += 1
            ids[r["name"]] = n
        children = []
        for i, r in enumerate(self.reactants, 1):
            sub = [locals_(r["params"]), E("ReactantType", text=r["rtype"])]
            if with_compartments:
                sub.append(E("Compartment", text=r["compartment"] or ""))
            if r["amount"]:
                sub.append(E("HasOnlySubstanceUnits", text="True"))
            if r["kind"] == "Arbitrary Signal":
                pts = r["points"] or []
                sub.append(E("ListOfPerturbationPoints", [("NumberOfPerturbationPoints", len(pts))],
                             children=[E("PerturbationPoint", [("Time", t), ("Value", v)]) for t, v in pts]))
            if r["kind"] == "Shortcut":
                sub.append(E("TargetReactantSymbolType", text=r["target"] or "Reactant"))
            children.append(E("SymbolData", [("SymbolType", r["kind"]), ("SymbolID", i), ("SymbolName", r["name"]),
                                             ("SymbolSize", r["size"]), ("Left", r["left"]), ("Top", r["top"])],
                              children=sub))

        def ref(tag, name, extra=()):
            if name is None:
                return E(tag, [("SymbolID", 0)] + list(extra))
            return E(tag, [("SymbolID", ids[name]), ("SymbolName", name)] + list(extra))

        for j, r in enumerate(self.reactions, n + 1):
            sub = [locals_(r["params"])]
            if r["kind"] == "Mass Action":
                subs, prods = r.get("substrates", []), r.get("products", [])
                sub.append(E("ListOfSubstrates", [("NumberOfSubstrates", len(subs))],
                             children=[ref("Substrate", s) for s in subs]))
                sub.append(E("ListOfProducts", [("NumberOfProducts", len(prods))],
                             children=[ref("Product", p) for p in prods]))
            else:
                role = r.get("role", "standard")
                if role == "event":
                    sub.append(E("TriggerEquation", [("Execute", r.get("execute", "Always")),
                                                     ("StateBeforeTime0", tf(r.get("before0", False))),
                                                     ("UseValuesFromTriggerTime", tf(r.get("trigger_values", True))),
                                                     ("Persistent", tf(r.get("persistent", True)))],
                                 text=r.get("trigger", "")))
                attrs = []
                if role == "step":
                    attrs.append(("Type", "Reaction Step"))
                    if r.get("switch"):
                        attrs.append(("BiochemicalSwitch", "True"))
                    if r.get("stochastic"):
                        attrs.append(("Stochasticity", "True"))
                elif role == "algebraic":
                    attrs += [("Type", "Algebraic Equation"), ("Priority", r.get("priority", 0))]
                elif role == "event":
                    attrs.append(("Type", "Event"))
                sub.append(E("MathematicalEquation", attrs, text=r["equation"]))
                if role == "step" and r.get("switch"):
                    sub.append(E("TriggerEquation", text=r.get("trigger", "")))
                    sub.append(E("ElseEquation", text=r.get("else_", "")))
                if role == "event":
                    sub.append(E("ElseEquation", text=r.get("else_", "")))
                    sub.append(E("DelayEquation", text=r.get("delay", "0")))
                    sub.append(E("PriorityEquation", text=r.get("priority_eq", "0")))
                subs = r.get("substrates", [])
                sub.append(E("ListOfSubstrates", [("NumberOfSubstrates", len(subs))],
                             children=[ref("Substrate", s) for s in subs]))
                mods = r.get("modifiers", [])
                sub.append(E("ListOfModifiers", [("NumberOfModifiers", len(mods))],
                             children=[ref("Modifier", m, [("ModifierType", t)]) for m, t in mods]))
                sw = r.get("switchers")
                if sw:
                    sub.append(E("ListOfSwitchers", [("NumberOfSwitchers", len(sw)), ("SwitchControl", "")],
                                 children=[ref("Switcher", s, [("SwitchType", st), ("HighThreshold", hi),
                                                               ("LowThreshold", lo)]) for s, st, hi, lo in sw]))
                prods = r.get("products", [])
                sub.append(E("ListOfProducts", [("NumberOfProducts", len(prods))],
                             children=[ref("Product", p) for p in prods]))
            children.append(E("SymbolData", [("SymbolType", r["kind"]), ("SymbolID", j), ("SymbolName", r["name"]),
                                             ("SymbolSize", r["size"]), ("Left", r["left"]), ("Top", r["top"])],
                              children=sub))
        return E("LayerData", [("LayerID", layer_id), ("LayerName", self.name)], children=children)


def library_document(layer, shortcut_last=False):
    element = layer.element(1, False)
    if shortcut_last:
        # The shortcut template ends the palette entries, so it stands after the steps.
        shortcut = [c for c in element.children if dict(c.attrs)["SymbolType"] == "Shortcut"]
        element.children = [c for c in element.children if c not in shortcut] + shortcut
    return document([E("ListOfLayers", [("NumberOfLayers", 1)], children=[element])])


def scheme_document(layers, globals_=None, comments=(), method="CVODE", max_step="0.1", convergence="1E-6",
                    use_seed=False, seed=0):
    has_compartments = any(r["kind"] == "Compartment" for l in layers for r in l.reactants)
    g = dict(globals_ or {})
    glist = [E("GlobalKineticParameter", [("Name", "G" + chr(65 + i)),
                                          ("Value", g.get("G" + chr(65 + i), ("1.0", False))[0]),
                                          ("AllowMinusQuantity", tf(g.get("G" + chr(65 + i), ("1.0", False))[1]))])
             for i in range(26)]
    return document([
        E("ListOfLayers", [("NumberOfLayers", len(layers))],
          children=[l.element(i + 1, has_compartments) for i, l in enumerate(layers)]),
        E("SymbolHint", [("Checked", "True")]),
        E("ListOfGlobalKineticParameters", [("NumberOfGlobalKineticParameters", 26), ("Checked", tf(bool(g)))],
          children=glist),
        E("Comments", [("Checked", tf(bool(comments))), ("Top", 492)], cdata=list(comments)),
        E("NumericalCalculation", [("Method", method), ("MaxStepSize", max_step), ("Convergence", convergence),
                                   ("UseRandSeed", tf(use_seed)), ("RandSeed", seed)]),
    ])


# ---------------------------------------------------------------- standard symbols
def standard_symbols():
    L = Layer("Standard Symbols")
    conc = [("Concentration", "1.0", False), ("Coefficient", "1", False)]
    L.reactant("Reactant", "X", conc)
    L.reactant("Parameter", "P", [("Value", "1.0", False), ("Coefficient", "1", False)], rtype="Pool")
    L.reactant("Compartment", "V", [("Size", "1.0", False), ("Coefficient", "1", False)], rtype="Pool")
    L.reactant("Arbitrary Signal", "sig", [], points=[("0.0", "0.0")])
    L.reactant("Sine Wave", "sine", [("Amplitude", "1.0", False), ("Cycle", "10.0", False),
                                          ("Phase", "0.0", True), ("Offset", "1.0", False)])
    L.reactant("Square Wave", "square", [("Amplitude", "1.0", False), ("Offset", "0.0", False),
                                              ("Cycle", "10.0", False), ("Inverse", "False", False)])
    L.reactant("Ramp Signal", "ramp", [("Slope", "0.1", True), ("Offset", "0.0", False)])
    L.reactant("Uniform Noise", "noise", [("Base", "1.0", False), ("Bound", "0.1", False)])
    L.reactant("Gaussian Noise", "gauss", [("Mean", "1.0", False), ("Variance", "0.1", False)])
    L.reaction("Mass Action", "k", [("Rate Constant", "1.0", False)])
    laws = [
        ("Michaelis-Menten", "(Vmax * SA) / (Km + SA)", [("Vmax", "1.0"), ("Km", "1.0")], []),
        ("Hill Cooperative", "(Vmax * SA^h) / (K^h + SA^h)", [("Vmax", "1.0"), ("K", "1.0"), ("h", "2.0")], []),
        ("Competitive Inhibition", "(Vmax * SA) / (Km * (1 + MA / Ki) + SA)",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ki", "1.0")], ["Inhibitor"]),
        ("Uncompetitive Inhibition", "(Vmax * SA) / (Km + SA * (1 + MA / Ki))",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ki", "1.0")], ["Inhibitor"]),
        ("Noncompetitive Inhibition", "(Vmax * SA) / ((Km + SA) * (1 + MA / Ki))",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ki", "1.0")], ["Inhibitor"]),
        ("Substrate Inhibition", "(Vmax * SA) / (Km + SA + SA^2 / Ki)",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ki", "1.0")], []),
        ("Mixed Inhibition", "(Vmax * SA) / (Km * (1 + MA / Kic) + SA * (1 + MA / Kiu))",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Kic", "1.0"), ("Kiu", "1.0")], ["Inhibitor"]),
        ("Catalytic Activation", "(Vmax * SA * MA) / ((Km + SA) * (Ka + MA))",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ka", "1.0")], ["Activator"]),
        ("Substrate Activation", "(Vmax * (SA / Ksa)^2) / (1 + SA / Ksc + SA / Ksa + (SA / Ksa)^2)",
         [("Vmax", "1.0"), ("Ksa", "1.0"), ("Ksc", "1.0")], []),
        ("Specific Activation", "(Vmax * SA * MA) / (Km * (Ka + MA) + SA * MA)",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Ka", "1.0")], ["Activator"]),
        ("Mixed Activation", "(Vmax * SA * MA) / (Km * (Kas + MA) + SA * (Kac + MA))",
         [("Vmax", "1.0"), ("Km", "1.0"), ("Kas", "1.0"), ("Kac", "1.0")], ["Activator"]),
    ]
    for name, eq, params, mods in laws:
        size = 50 if not mods else 60
        L.reaction(name, "v", [(n, v, False) for n, v in params], size=size, equation=eq,
                   substrates=[None], modifiers=[(None, t) for t in mods])
    L.reaction("Signal Connector", "v", [("k", "1.0", False)], equation="k * MA",
               substrates=[], modifiers=[(None, "UserDefined")])
    L.reactant("Shortcut", "Shortcut", conc, target="Reactant")
    return library_document(L, shortcut_last=True)


# ---------------------------------------------------------------- examples
def enzyme_mechanism(rates=("10.0", "1.0", "5.0"), comments=None):
    L = Layer("Enzyme mechanism")
    c = lambda v: [("Concentration", v, False), ("Coefficient", "1", False)]
    L.reactant("Reactant", "E", c("0.1"), 40, 60)
    L.reactant("Reactant", "S", c("10.0"), 40, 200)
    L.reactant("Reactant", "ES", c("0.0"), 240, 130)
    L.reactant("Reactant", "P", c("0.0"), 440, 200)
    L.reaction("Mass Action", "k1", [("Rate Constant", rates[0], False)], 140, 100,
               substrates=["E", "S"], products=["ES"])
    L.reaction("Mass Action", "k2", [("Rate Constant", rates[1], False)], 140, 220,
               substrates=["ES"], products=["E", "S"])
    L.reaction("Mass Action", "k3", [("Rate Constant", rates[2], False)], 340, 130,
               substrates=["ES"], products=["E", "P"])
    return scheme_document([L], comments=comments or ["Reversible binding of substrate S to enzyme E, then catalysis:",
                                                      "E + S <-> ES -> E + P (k1 = 10, k2 = 1, k3 = 5)."])


def enzyme_fit():
    # The estimation example: the same mechanism with k1 and k3 to be estimated
    # from enzyme_fit.csv (S and P every 2 time units, made with k1 = 10, k3 = 5).
    return enzyme_mechanism(("unknown", "1.0", "unknown"),
                            ["Estimation example: k1 and k3 are \"unknown\"; enzyme_fit.csv holds S and P measured",
                             "every 2 time units (k1 = 10 and k3 = 5 made them). zymo estimate enzyme_fit.zsm --data enzyme_fit.csv"])


def pathway():
    L = Layer("Pathway")
    c = lambda v: [("Concentration", v, False), ("Coefficient", "1", False)]
    L.reactant("Reactant", "Glc", c("5.0"), 20, 100, rtype="Pool")
    L.reactant("Reactant", "A", c("0.0"), 160, 100)
    L.reactant("Reactant", "B", c("0.0"), 300, 100)
    L.reactant("Reactant", "C", c("0.0"), 440, 100)
    L.reactant("Reactant", "I", c("0.5"), 230, 10, rtype="Pool")
    L.reaction("Michaelis-Menten", "v1", [("Vmax", "1.0", False), ("Km", "0.5", False)], 90, 100,
               equation="(Vmax * SA) / (Km + SA)", substrates=["Glc"], products=["A"])
    L.reaction("Competitive Inhibition", "v2", [("Vmax", "2.0", False), ("Km", "1.0", False), ("Ki", "0.2", False)],
               230, 100, size=60, equation="(Vmax * SA) / (Km * (1 + MA / Ki) + SA)", substrates=["A"],
               modifiers=[("I", "Inhibitor")], products=["B"])
    L.reaction("Hill Cooperative", "v3", [("Vmax", "1.5", False), ("K", "1.0", False), ("h", "4.0", False)], 370, 100,
               equation="(Vmax * SA^h) / (K^h + SA^h)", substrates=["B"], products=["C"])
    L.reaction("Mass Action", "v4", [("Rate Constant", "0.3", False)], 510, 100, substrates=["C"], products=[])
    return scheme_document([L], comments=["A linear pathway of standard enzyme-kinetic laws fed by a constant pool,",
                                          "with a competitive inhibitor I on the second step and a cooperative third step."])


def compartment_scheme():
    L = Layer("Cell")
    L.reactant("Compartment", "cell", [("Size", "2.0", False), ("Coefficient", "1", False)], 20, 20, rtype="Pool")
    L.reactant("Reactant", "X", [("Concentration", "1.0", False), ("Coefficient", "1", False)], 100, 120,
               compartment="cell")
    L.reactant("Reactant", "Y", [("Concentration", "0.0", False), ("Coefficient", "1", False)], 300, 120,
               compartment="cell")
    L.reaction("Reversible Conversion", "conv", [("kf", "0.8", False), ("kr", "0.2", False)], 200, 120,
               role="step", equation="kf * SA - kr * MA", substrates=["X"], modifiers=[("Y", "UserDefined")],
               products=["Y"])
    return scheme_document([L], comments=["Reversible conversion X <-> Y inside a compartment of size 2,",
                                          "written as a user-defined reaction step."])


def algebra_event_switch():
    L = Layer("Control")
    c = lambda v: [("Concentration", v, False), ("Coefficient", "1", False)]
    L.reactant("Reactant", "S", c("10.0"), 20, 100)
    L.reactant("Reactant", "P", c("0.0"), 300, 100)
    L.reactant("Reactant", "Total", c("10.0"), 300, 240, rtype="Pool")
    L.reactant("Reactant", "Signal", c("0.0"), 160, 10)
    L.reaction("Switched Conversion", "conv", [("k", "0.5", False), ("On", "0.5", False)], 160, 100,
               role="step", equation="k * SA", substrates=["S"], products=["P"],
               switchers=[("Signal", "On", "Local", "Local")])
    L.reaction("Conserved Sum", "sum", [], 300, 170, role="algebraic", equation="MA + MB",
               modifiers=[("S", "UserDefined"), ("P", "UserDefined")], products=["Total"], priority=0)
    L.reaction("Pulse", "pulse", [("level", "1.0", False)], 160, 240, role="event", equation="level",
               trigger="TIME > 5", delay="0", products=["Signal"])
    L.reaction("Threshold Feed", "refill", [("k", "2.0", False)], 100, 170, role="step", switch=True,
               equation="k", trigger="MA < 2", else_="0", substrates=[], modifiers=[("S", "UserDefined")],
               products=["S"])
    # CVODE finds where the event's trigger and the feed's condition change;
    # from t = 8.22 S slides along S = 2 with the feed on half of the time.
    return scheme_document([L], comments=["S is converted to P only after the event 'pulse' sets Signal to 1 at time 5",
                                          "(an On switch with a local threshold); 'sum' keeps Total = S + P;",
                                          "'refill' is a biochemical switch that feeds S while it is below 2."])


def signals():
    L = Layer("Signals")
    L.reactant("Sine Wave", "light", [("Amplitude", "1.0", False), ("Cycle", "24.0", False),
                                      ("Phase", "-0.5", True), ("Offset", "1.0", False)], 20, 20)
    L.reactant("Arbitrary Signal", "dose", [], 20, 200, points=[("0.0", "0.0"), ("10.0", "2.0"), ("20.0", "0.0")])
    L.reactant("Reactant", "R", [("Concentration", "0.0", False), ("Coefficient", "1", False)], 260, 100)
    L.reaction("Signal Connector", "drive", [("k", "0.5", False)], 140, 60, equation="k * MA",
               substrates=[], modifiers=[("light", "UserDefined")], products=["R"])
    L.reaction("Signal Connector", "inject", [("k", "1.0", False)], 140, 200, equation="k * MA",
               substrates=[], modifiers=[("dose", "UserDefined")], products=["R"])
    L.reaction("Mass Action", "decay", [("Rate Constant", "0.2", False)], 380, 100, substrates=["R"], products=[])
    return scheme_document([L], comments=["R is produced at a rate following a daily light cycle (sine wave)",
                                          "and a dose given between time 10 and 20 (arbitrary signal), and decays."],
                           method="Gear", max_step="0.01", convergence="0.01")


def older_scheme():
    # A document of an older release: local parameters under their former element
    # names, a "Reaction Order" for the coefficient, and numbered operands (V1, S1,
    # G1) that `zymo convert --old-operands` turns into names and letters.
    L = Layer("Older scheme")
    L.reactant("Reactant", "S", [("Concentration", "2.0", False), ("Reaction Order", "1.0", False)], 20, 100)
    L.reactant("Reactant", "P", [("Concentration", "0.0", False), ("Reaction Order", "1.0", False)], 300, 100)
    L.reaction("Michaelis-Menten", "v", [("Vmax", "1.0", False), ("Km", "0.5", False)], 160, 100,
               equation="(V1 * S1) / (V2 + S1)", substrates=["S"], products=["P"])
    L.reaction("Leak", "leak", [], 160, 200, role="step", equation="G1 * S1", substrates=["P"], products=[])
    data = scheme_document([L], globals_={"GA": ("0.1", False)}, comments=["Written by an older release."],
                           method="Gear", max_step="0.01", convergence="0.01")
    for new, old in (("ListOfLocalKineticParameters", "ListOfLocalKineticVariables"),
                     ("NumberOfLocalKineticParameters", "NumberOfLocalKineticVariables"),
                     ("<LocalKineticParameter ", "<LocalKineticVariable ")):
        data = data.replace(new.encode(), old.encode())
    return data


def version1_document():
    # A version-1 document (docs/FORMATS.md): comma records, each byte XOR 0x1F.
    records = ["Description,A version-1 enzyme scheme",
               "GlobalVariable,1,2.5",
               "Reactant,S,0,10,20,5.0,1,Variable",
               "Reactant,P,0,200,20,0.0,1,Variable",
               "Michaelis-Menten,v,100,20,V1*S1/(V2+S1),S,,P,1.0;0.5"]
    return b"".join(bytes(b ^ 0x1F for b in r.encode()) + b"\r\n" for r in records)


SBML_DECAY = """<?xml version="1.0" encoding="UTF-8"?>
<sbml xmlns="http://www.sbml.org/sbml/level2/version4" level="2" version="4">
  <model id="decay" name="Reversible conversion with decay">
    <listOfCompartments>
      <compartment id="cell" size="1"/>
    </listOfCompartments>
    <listOfSpecies>
      <species id="A" compartment="cell" initialAmount="1"/>
      <species id="B" compartment="cell" initialAmount="0"/>
    </listOfSpecies>
    <listOfParameters>
      <parameter id="kf" value="0.8"/>
      <parameter id="kr" value="0.2"/>
      <parameter id="kd" value="0.1"/>
    </listOfParameters>
    <listOfReactions>
      <reaction id="conversion" reversible="true">
        <listOfReactants><speciesReference species="A"/></listOfReactants>
        <listOfProducts><speciesReference species="B"/></listOfProducts>
        <kineticLaw>
          <math xmlns="http://www.w3.org/1998/Math/MathML">
            <apply><times/><ci>cell</ci>
              <apply><minus/><apply><times/><ci>kf</ci><ci>A</ci></apply><apply><times/><ci>kr</ci><ci>B</ci></apply></apply>
            </apply>
          </math>
        </kineticLaw>
      </reaction>
      <reaction id="decay" reversible="false">
        <listOfReactants><speciesReference species="B"/></listOfReactants>
        <kineticLaw>
          <math xmlns="http://www.w3.org/1998/Math/MathML">
            <apply><times/><ci>cell</ci><ci>kd</ci><ci>B</ci></apply>
          </math>
        </kineticLaw>
      </reaction>
    </listOfReactions>
  </model>
</sbml>
"""

# The grid and tolerances of a run, in the SBML Test Suite's settings format.
SBML_DECAY_SETTINGS = """start: 0
duration: 10
steps: 50
variables: A, B
absolute: 1e-10
relative: 1e-6
amount: A, B
concentration:
"""


def main():
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data")
    os.makedirs(os.path.join(root, "examples", "older"), exist_ok=True)
    files = {
        "StandardSymbols.zsm": standard_symbols(),
        "examples/enzyme_mechanism.zsm": enzyme_mechanism(),
        "examples/enzyme_fit.zsm": enzyme_fit(),
        "examples/pathway.zsm": pathway(),
        "examples/compartment.zsm": compartment_scheme(),
        "examples/algebra_event_switch.zsm": algebra_event_switch(),
        "examples/signals.zsm": signals(),
        "examples/older/older_scheme.zsm": older_scheme(),
        "examples/older/legacy.zsw": version1_document(),
        "examples/decay.xml": SBML_DECAY.encode(),
        "examples/decay-settings.txt": SBML_DECAY_SETTINGS.encode(),
    }
    for name, data in files.items():
        with open(os.path.join(root, name), "wb") as f:
            f.write(data)
        print("wrote", name)


if __name__ == "__main__":
    main()
