#!/usr/bin/env python3
"""Writes the compact vector tables of the signature tests from public files.

Sources (Debian packages):
- android-platform-external-boringssl 13.0.0+r24 (a source package), its
  orig tarball, folder src/third_party/wycheproof_testvectors/: the
  Wycheproof test vectors (Apache-2.0, LICENSE in wycheproof/ beside the
  tables). Only the verification suites of the schemes the verifier takes
  are read, and nothing else of the tarball.
- python3-cryptography-vectors: the NIST CAVP signature verification files
  (ECDSA SigVer for FIPS 186-3, RSA SigVer15 and SigVerPSS for FIPS 186-3,
  SigVer15EMTest), public-domain NIST data, read where the package installs
  them.

Run once with the Wycheproof folder unpacked somewhere:
    python3 libs/sign/tests/data/make_vector_tables.py --wycheproof DIR [--cavp]
Tables are plain text, one vector a line, fields separated by one space, "-"
for an empty field; lines starting with "#" are comments. Bytes are in
hexadecimal in the CAVP tables and in Base64 in the Wycheproof ones. The
CAVP tables replace messages by their digests, which is what the verifier
takes; the Wycheproof tables keep the messages, which the tests digest.
"""
import argparse
import base64
import hashlib
import json
import os

CAVP = "/usr/lib/python3/dist-packages/cryptography_vectors/asymmetric"
SHA2 = {"SHA224": "sha224", "SHA256": "sha256", "SHA384": "sha384", "SHA512": "sha512"}

# The Wycheproof verification suites of the schemes and digests the verifier
# takes: ECDSA on P-256, P-384, P-521 and the three brainpool curves with
# SHA-2, as DER values and as raw r and s (IEEE P1363); RSA PKCS #1 v1.5 with
# 2048 to 4096-bit keys and SHA-2, and the signing suite's signatures; every
# RSA-PSS suite; Ed25519.
WYCHEPROOF = [
    "ecdsa_secp256r1_sha256",
    "ecdsa_secp256r1_sha512",
    "ecdsa_secp384r1_sha384",
    "ecdsa_secp384r1_sha512",
    "ecdsa_secp521r1_sha512",
    "ecdsa_brainpoolP256r1_sha256",
    "ecdsa_brainpoolP384r1_sha384",
    "ecdsa_brainpoolP512r1_sha512",
    "ecdsa_secp256r1_sha256_p1363",
    "ecdsa_secp256r1_sha512_p1363",
    "ecdsa_secp384r1_sha384_p1363",
    "ecdsa_secp384r1_sha512_p1363",
    "ecdsa_secp521r1_sha512_p1363",
    "ecdsa_brainpoolP256r1_sha256_p1363",
    "ecdsa_brainpoolP384r1_sha384_p1363",
    "ecdsa_brainpoolP512r1_sha512_p1363",
    "rsa_signature_2048_sha224",
    "rsa_signature_2048_sha256",
    "rsa_signature_2048_sha384",
    "rsa_signature_2048_sha512",
    "rsa_signature_2048_sha512_224",
    "rsa_signature_2048_sha512_256",
    "rsa_signature_3072_sha256",
    "rsa_signature_3072_sha384",
    "rsa_signature_3072_sha512",
    "rsa_signature_3072_sha512_256",
    "rsa_signature_4096_sha384",
    "rsa_signature_4096_sha512",
    "rsa_signature_4096_sha512_256",
    "rsa_sig_gen_misc",
    "rsa_pss_2048_sha1_mgf1_20",
    "rsa_pss_2048_sha256_mgf1_0",
    "rsa_pss_2048_sha256_mgf1_32",
    "rsa_pss_2048_sha512_256_mgf1_28",
    "rsa_pss_2048_sha512_256_mgf1_32",
    "rsa_pss_3072_sha256_mgf1_32",
    "rsa_pss_4096_sha256_mgf1_32",
    "rsa_pss_4096_sha512_mgf1_32",
    "rsa_pss_misc",
    "eddsa",
]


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


def b64(hex_digits):
    return field(base64.b64encode(bytes.fromhex(hex_digits)).decode())


def wycheproof(source, out):
    """One table a suite: a "key" line starts each group of the file (the
    key's DER SubjectPublicKeyInfo, then the digest and, for PSS, the MGF1
    digest and the salt length), then its vectors: tcId, result, message,
    signature and flags. Bytes are in Base64, which keeps the tables a third
    smaller than hexadecimal."""
    os.makedirs(out, exist_ok=True)
    for suite in WYCHEPROOF:
        name = suite + "_test.json"
        data = json.load(open(os.path.join(source, name)))
        pss = data["schema"].startswith("rsassa_pss")
        lines = [
            "# Wycheproof %s (generator %s, %d tests), Copyright Google LLC, Apache License 2.0 (LICENSE beside this"
            % (name, data["generatorVersion"], data["numberOfTests"]),
            "# file), from the Debian source package android-platform-external-boringssl 13.0.0+r24.",
            "# key DER [digest%s]; then: tcId result message signature flags; bytes in Base64" % (" mgf1-digest salt-length" if pss else ""),
        ]
        for group in data["testGroups"]:
            key = ["key", b64(group["keyDer"])]
            if "sha" in group:
                key.append(group["sha"])
            if pss:
                key += [group["mgfSha"], str(group["sLen"])]
            lines.append(" ".join(key))
            for t in group["tests"]:
                lines.append(" ".join([str(t["tcId"]), t["result"], b64(t["msg"]), b64(t["sig"]),
                                       field(",".join(t["flags"]))]))
        write(os.path.join(out, suite + ".txt"), lines)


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
    write(os.path.join(out, "ecdsa_cavp.txt"), lines)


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
    write(os.path.join(out, name.lower().replace(" ", "_") + "_cavp.txt"), lines)


def even(digits):
    return digits if len(digits) % 2 == 0 else "0" + digits


def write(path, lines):
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--wycheproof", metavar="DIR", help="the unpacked wycheproof_testvectors folder")
    parser.add_argument("--cavp", action="store_true", help="also the CAVP tables, from python3-cryptography-vectors")
    parser.add_argument("--out", default=os.path.dirname(os.path.abspath(__file__)), help="this folder by default")
    args = parser.parse_args()
    if args.wycheproof:
        wycheproof(args.wycheproof, os.path.join(args.out, "wycheproof"))
    if args.cavp:
        ecdsa(args.out)
        rsa(args.out, "PKCS1 v1.5", ["RSA/FIPS_186-2/SigVer15_186-3.rsp", "RSA/SigVer15EMTest.txt"], False)
        rsa(args.out, "PSS", ["RSA/FIPS_186-2/SigVerPSS_186-3.rsp"], True)


if __name__ == "__main__":
    main()
