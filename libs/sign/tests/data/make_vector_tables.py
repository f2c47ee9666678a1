#!/usr/bin/env python3
"""Writes the compact vector tables of the signature tests from public files.

Sources (Debian packages, read where they install):
- golang-github-cloudflare-circl-dev: the Wycheproof Ed25519 verification
  suite (eddsa_test.json, Apache-2.0).
- python3-cryptography-vectors: the NIST CAVP signature verification files
  (ECDSA SigVer for FIPS 186-3, RSA SigVer15 and SigVerPSS for FIPS 186-3,
  SigVer15EMTest), public-domain NIST data.

Run once after installing both packages:
    python3 libs/sign/tests/data/make_vector_tables.py libs/sign/tests/data
Each table is plain text, one vector a line, fields separated by one space,
"-" for an empty field; lines starting with "#" are comments. Messages are
replaced by their digests, which is what the verifier takes.
"""
import hashlib
import json
import os
import sys

CIRCL = "/usr/share/gocode/src/github.com/cloudflare/circl/sign/ed25519/testdata/wycheproof_Ed25519.json"
CAVP = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric"
SHA2 = {"SHA224": "sha224", "SHA256": "sha256", "SHA384": "sha384", "SHA512": "sha512"}


class Picker:
    """Keeps, per section, the first vectors that pass and the first of each
    kind of failure (the text after "F"), so that the tables stay small and
    still hold every class of fault the files test."""

    def __init__(self, passing):
        self.passing = passing
        self.seen = {}

    def take(self, section, result):
        kind = "P" if result.startswith("P") else result
        count = self.seen.get((section, kind), 0)
        if count >= (self.passing if kind == "P" else 1):
            return False
        self.seen[(section, kind)] = count + 1
        return True


def field(value):
    return value if value else "-"


def ed25519(out):
    data = json.load(open(CIRCL))
    lines = [
        "# Wycheproof eddsa_test.json (Ed25519), generator %s, %d tests." % (data["generatorVersion"], data["numberOfTests"]),
        "# Copyright Google LLC, Apache License 2.0 (LICENSE-APACHE-2.0 beside this file).",
        "# tcId result public-key message signature flags",
    ]
    for group in data["testGroups"]:
        pk = group["key"]["pk"]
        for t in group["tests"]:
            lines.append(" ".join([str(t["tcId"]), t["result"], pk, field(t["msg"]), field(t["sig"]),
                                   field(",".join(t["flags"]))]))
    write(out, "ed25519_wycheproof.txt", lines)


def records(path):
    """(section, record) pairs of a CAVP response file; a record is a dict."""
    section, record, prelude = None, {}, {}
    for raw in open(path):
        line = raw.strip()
        if line.startswith("["):
            section = line.strip("[]")
            prelude = {}
            continue
        if not line or line.startswith("#"):
            continue
        key, _, value = line.partition(" = ")
        if key in ("n", "p", "q") and not record:
            prelude[key] = value
            continue
        record[key] = value
        if key == "Result":
            yield section, dict(prelude, **record)
            record = {}


def result(text):
    return "valid" if text.startswith("P") else "invalid"


def ecdsa(out):
    lines = [
        "# NIST CAVP ECDSA SigVer (FIPS 186-3), P-256, P-384 and P-521 with SHA-2; public-domain NIST data.",
        "# curve digest-algorithm result Qx Qy R S digest",
    ]
    picker = Picker(3)
    for section, r in records(os.path.join(CAVP, "ECDSA/FIPS_186-3/SigVer.rsp")):
        curve, _, alg = section.partition(",")
        alg = alg.replace("-", "")
        if curve not in ("P-256", "P-384", "P-521") or alg not in SHA2:
            continue
        if not picker.take(section, r["Result"]):
            continue
        digest = hashlib.new(SHA2[alg], bytes.fromhex(r["Msg"])).hexdigest()
        # P-521 values come with an odd number of digits.
        values = [even(r[k]) for k in ("Qx", "Qy", "R", "S")]
        lines.append(" ".join([curve, alg, result(r["Result"])] + values + [digest]))
    write(out, "ecdsa_cavp.txt", lines)


def rsa(out, name, files, pss):
    lines = [
        "# NIST CAVP RSA %s (FIPS 186-3), 2048-4096 bits with SHA-2; public-domain NIST data." % name,
        "# \"n MODULUS\" starts a key; then: digest-algorithm result e signature digest%s" % (" salt-length" if pss else ""),
    ]
    modulus = None
    picker = Picker(1)
    for path in files:
        for section, r in records(os.path.join(CAVP, path)):
            if section not in ("mod = 2048", "mod = 3072", "mod = 4096") or r["SHAAlg"] not in SHA2:
                continue
            # The failures of one digest a key size are enough: they differ
            # in the signature, not in the digest.
            failing = not r["Result"].startswith("P")
            if failing and r["SHAAlg"] != "SHA256" or not picker.take((path, section, r["SHAAlg"]), r["Result"]):
                continue
            if r["n"] != modulus:
                modulus = r["n"]
                lines.append("n " + modulus)
            digest = hashlib.new(SHA2[r["SHAAlg"]], bytes.fromhex(r["Msg"])).hexdigest()
            row = [r["SHAAlg"], result(r["Result"]), even(r["e"].lstrip("0")), r["S"], digest]
            if pss:
                row.append(str(len(r["SaltVal"]) // 2 if r["SaltVal"] != "00" else 0))
            lines.append(" ".join(row))
    write(out, name.lower().replace(" ", "_") + "_cavp.txt", lines)


def even(digits):
    return digits if len(digits) % 2 == 0 else "0" + digits


def write(out, name, lines):
    with open(os.path.join(out, name), "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    ed25519(out)
    ecdsa(out)
    rsa(out, "PKCS1 v1.5", ["RSA/FIPS_186-2/SigVer15_186-3.rsp", "RSA/SigVer15EMTest.txt"], False)
    rsa(out, "PSS", ["RSA/FIPS_186-2/SigVerPSS_186-3.rsp"], True)


if __name__ == "__main__":
    main()
