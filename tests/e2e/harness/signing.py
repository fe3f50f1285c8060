"""Update packages signed with a key made for the run, with minisign.

The application trusts only the project's own public key, compiled in; no one here has its
secret key. A package signed with a key made here is therefore one that the application must
refuse, which is what a test of the refusal needs. The keys have no password (-W) and stay in
the run's work directory.
"""

import base64
import io
import os
import shutil
import subprocess
import tarfile

from .poll import CaseFailure


def _minisign(*argv, cwd):
    if not shutil.which("minisign"):
        raise CaseFailure("minisign is missing (scripts/install-deps.sh installs it)")
    result = subprocess.run(["minisign", *argv], cwd=cwd, stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, timeout=30)
    if result.returncode != 0:
        raise CaseFailure(f"minisign {' '.join(argv)} failed: {result.stderr.strip()}")


def bundle_archive(files):
    """A gzip-compressed tar archive whose top-level directory is Murravine.app, holding
    `files` ({path inside the bundle: bytes}, executable)."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as archive:
        for path, data in sorted(files.items()):
            info = tarfile.TarInfo(f"Murravine.app/{path}")
            info.size = len(data)
            info.mode = 0o755
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()


def sign_with_new_key(directory, name, data, version):
    """Signs `data` with a new minisign key made in `directory`; the trusted comment names
    `version` as the signed version. Returns the signature file's text, Base64-encoded, as an
    update manifest carries it."""
    os.makedirs(directory, mode=0o700, exist_ok=True)
    _minisign("-G", "-W", "-p", "run.pub", "-s", "run.key", cwd=directory)
    return sign_with_key(directory, os.path.join(directory, "run.key"), name, data, version)


def sign_with_key(directory, secret_key, name, data, version):
    """Signs `data` with the existing minisign secret key `secret_key` (made without a
    password); the trusted comment names `version` as the signed version. Returns the
    signature file's text, Base64-encoded, as an update manifest carries it."""
    os.makedirs(directory, mode=0o700, exist_ok=True)
    package = os.path.join(directory, name)
    with open(package, "wb") as f:
        f.write(data)
    _minisign("-S", "-W", "-s", os.path.abspath(secret_key), "-m", name, "-x", name + ".minisig",
              "-t", f"timestamp:1700000000\tfile:{name}\tversion:{version}", cwd=directory)
    with open(package + ".minisig", "rb") as f:
        return base64.b64encode(f.read()).decode("ascii")


def tree_archive(root, replace=None, drop=()):
    """A gzip-compressed tar archive of the directory `root` under the top-level name
    Murravine.app, as a release is packed: modes as on disk, `replace` ({path inside the
    bundle: bytes}) written over or added, the paths in `drop` left out."""
    replace = dict(replace or {})
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w:gz") as archive:
        for directory, dirs, files in os.walk(root):
            dirs.sort()
            rel_dir = os.path.relpath(directory, root)
            rel_dir = "" if rel_dir == "." else rel_dir
            if rel_dir in drop:
                dirs[:] = []
                continue
            archive.add(directory, arcname=os.path.join("Murravine.app", rel_dir).rstrip("/"),
                        recursive=False)
            for name in sorted(files):
                rel = os.path.join(rel_dir, name)
                if rel in drop or rel in replace:
                    continue
                archive.add(os.path.join(directory, name),
                            arcname=os.path.join("Murravine.app", rel), recursive=False)
        for rel, data in sorted(replace.items()):
            info = tarfile.TarInfo(f"Murravine.app/{rel}")
            info.size = len(data)
            info.mode = 0o755
            archive.addfile(info, io.BytesIO(data))
    return out.getvalue()
