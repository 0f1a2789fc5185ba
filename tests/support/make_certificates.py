#!/usr/bin/env python3
"""Writes the certificates the TLS tests offer, into FOLDER:

  authority.crt      an authority the client under test is told to trust
  good.pem           key and certificate for 127.0.0.1 under that authority
  expired.pem        the same, whose validity ended yesterday
  not_yet_valid.pem  the same, whose validity begins tomorrow
  wrong_host.pem     the same authority, made out to another host
  self_signed.pem    for 127.0.0.1, signed by its own key
  unknown_ca.pem     for 127.0.0.1, under an authority the client is not told of
  unknown_ca_chain.pem  the same, sent with that authority's own certificate (a chain that
                     ends in a root the client does not trust)

Usage: make_certificates.py FOLDER
"""
import datetime
import ipaddress
import os
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID

HOST = "127.0.0.1"
NOW = datetime.datetime.now(datetime.timezone.utc)
DAY = datetime.timedelta(days=1)


def new_key():
    return ec.generate_private_key(ec.SECP256R1())


def name(common):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, common)])


def certificate(key, subject, issuer_key, issuer, begin, end, host=None, authority=False):
    builder = (
        x509.CertificateBuilder()
        .subject_name(name(subject))
        .issuer_name(name(issuer))
        .public_key(key.public_key())
        .serial_number(x509.random_serial_number())
        .not_valid_before(begin)
        .not_valid_after(end)
        .add_extension(x509.BasicConstraints(ca=authority, path_length=None), critical=True)
    )
    if host is not None:
        try:
            alt = x509.IPAddress(ipaddress.ip_address(host))
        except ValueError:
            alt = x509.DNSName(host)
        builder = builder.add_extension(x509.SubjectAlternativeName([alt]), critical=False)
    if authority:
        builder = builder.add_extension(
            x509.KeyUsage(
                digital_signature=True, key_cert_sign=True, crl_sign=True,
                content_commitment=False, key_encipherment=False, data_encipherment=False,
                key_agreement=False, encipher_only=False, decipher_only=False),
            critical=True)
    return builder.sign(issuer_key, hashes.SHA256())


def pem(key, cert):
    return key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.TraditionalOpenSSL,
        serialization.NoEncryption()) + cert.public_bytes(serialization.Encoding.PEM)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    files = {}
    authority_key = new_key()
    authority = certificate(authority_key, "Test authority", authority_key, "Test authority",
                            NOW - DAY, NOW + 30 * DAY, authority=True)
    files["authority.crt"] = authority.public_bytes(serialization.Encoding.PEM)
    leaves = {
        "good.pem": (HOST, NOW - DAY, NOW + 2 * DAY),
        "expired.pem": (HOST, NOW - 3 * DAY, NOW - DAY),
        "not_yet_valid.pem": (HOST, NOW + DAY, NOW + 3 * DAY),
        "wrong_host.pem": ("another.example", NOW - DAY, NOW + 2 * DAY),
    }
    for file, (host, begin, end) in leaves.items():
        key = new_key()
        files[file] = pem(key, certificate(key, host, authority_key, "Test authority", begin,
                                           end, host))
    key = new_key()
    files["self_signed.pem"] = pem(key, certificate(key, HOST, key, HOST, NOW - DAY,
                                                    NOW + 2 * DAY, HOST))
    stranger_key = new_key()
    key = new_key()
    files["unknown_ca.pem"] = pem(key, certificate(key, HOST, stranger_key, "Unknown authority",
                                                   NOW - DAY, NOW + 2 * DAY, HOST))
    stranger = certificate(stranger_key, "Unknown authority", stranger_key, "Unknown authority",
                           NOW - DAY, NOW + 30 * DAY, authority=True)
    files["unknown_ca_chain.pem"] = files["unknown_ca.pem"] + stranger.public_bytes(
        serialization.Encoding.PEM)
    for file, data in files.items():
        with open(os.path.join(folder, file), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
