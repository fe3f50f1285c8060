"""A test certificate authority and the stand-in's certificate, made per run with openssl.

The CA is appended to the system CA bundle inside the run's mount namespace only, so WebKit
(GnuTLS) and libcurl trust the stand-in exactly as they trust the real service: by name, with
full verification. The keys never leave the run's work directory.
"""

import os
import subprocess
from dataclasses import dataclass


@dataclass
class Pki:
    ca_cert: str
    server_cert: str
    server_key: str


def paths(directory):
    return Pki(ca_cert=os.path.join(directory, "ca.pem"),
               server_cert=os.path.join(directory, "server.pem"),
               server_key=os.path.join(directory, "server.key"))


def _openssl(*args, cwd):
    result = subprocess.run(["openssl", *args], cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise RuntimeError(f"openssl {args[0]} failed: {result.stderr.strip()}")


def make(directory, hosts):
    """Makes the CA and a server certificate for `hosts` (the first is the subject name)."""
    os.makedirs(directory, mode=0o700, exist_ok=True)
    p = paths(directory)
    ec = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]
    _openssl("req", "-x509", *ec, "-keyout", "ca.key", "-out", "ca.pem", "-days", "3",
             "-subj", "/O=Murravine end-to-end tests/CN=Murravine E2E Test CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=directory)
    _openssl("req", *ec, "-keyout", "server.key", "-out", "server.csr",
             "-subj", f"/CN={hosts[0]}", cwd=directory)
    with open(os.path.join(directory, "server.ext"), "w") as f:
        f.write("basicConstraints=critical,CA:FALSE\n")
        f.write("keyUsage=critical,digitalSignature\n")
        f.write("extendedKeyUsage=serverAuth\n")
        f.write("subjectAltName=" + ",".join(f"DNS:{h}" for h in hosts) + "\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
             "-CAcreateserial", "-out", "server.pem", "-days", "2",
             "-extfile", "server.ext", cwd=directory)
    return p
