#!/usr/bin/env python3
"""Builds the benchmark corpora under bench/work/ from files already on the machine.

  tree/      regular files copied from /usr/include (the source tree of W6)
  big.h      the tree's files concatenated, repeated to about 350 MB (W1-W5, W8)
  big.dll    shared libraries from /usr/lib concatenated, cut to 150 MB (W7);
             the .dll extension makes zelk scan it as binary
  empty.dll  an empty binary file, a second file so that "/m" prints its summary
  kernel/    Debian's linux-source tarball (/usr/src/linux-source-*.tar.*)
             unpacked, a real large tree for the "**" walk (W9); skipped when
             the package is not installed
  corpus.json  what was built, so that a later run can reuse it

Only files that every tool reads the same way go into the text corpora: no NUL,
CR or Ctrl-Z byte (zelk ends a line at NUL and the file at Ctrl-Z, and drops CR;
the grep family does not), no hidden names, no names with blanks or wildcard
characters, and no extension that zelk takes for binary.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys

BINARY_EXTENSIONS = {
    "OBJ", "O", "LIB", "DLL", "DRV", "FON", "EXE", "OVL", "COM", "SYM", "PRJ",
    "HLP", "RES", "ICO", "BMP", "TIF", "IMG", "PCX", "ZIP",
}
LAYOUT_VERSION = 1


def extension_of(path):
    """The extension as zelk finds it: from the last '.' of the name part,
    unless that '.' is the name's first or last character."""
    name = path[path.rfind("/") + 1:]
    dot = name.rfind(".")
    if dot <= 0 or dot + 1 >= len(name):
        return ""
    return name[dot:]


def zelk_sees_binary(path):
    ext = extension_of(path)
    return ext.startswith(".") and ext[1:].upper() in BINARY_EXTENSIONS


def usable_name(rel):
    parts = rel.split("/")
    if any(p.startswith(".") for p in parts):
        return False
    return not any(c in rel for c in " \t*?[]\\\"'") and rel[0] not in "-/+"


def collect_tree(src):
    """(relative path, bytes) of every text file of src that all tools read alike."""
    picked = []
    for root, dirs, files in os.walk(src):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(root, name)
            rel = os.path.relpath(full, src)
            if os.path.islink(full) or not os.path.isfile(full):
                continue
            if not usable_name(rel) or zelk_sees_binary("tree/" + rel):
                continue
            try:
                with open(full, "rb") as f:
                    data = f.read()
            except OSError:
                continue
            if not data or b"\0" in data or b"\r" in data or b"\x1a" in data:
                continue
            picked.append((rel, data))
    return picked


def build_tree(work, src):
    tree = os.path.join(work, "tree")
    if os.path.isdir(tree):
        shutil.rmtree(tree)
    files = collect_tree(src)
    for rel, data in files:
        dst = os.path.join(tree, rel)
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        with open(dst, "wb") as f:
            f.write(data)
    return [rel for rel, _ in files], sum(len(d) for _, d in files)


def build_big_text(work, tree_files, tree_bytes, target):
    """Concatenates the tree's files in path order, the whole tree repeated until
    the target size is reached; every file ends with a line feed."""
    reps = max(1, round(target / tree_bytes))
    path = os.path.join(work, "big.h")
    tree = os.path.join(work, "tree")
    blobs = []
    for rel in tree_files:
        with open(os.path.join(tree, rel), "rb") as f:
            data = f.read()
        blobs.append(data if data.endswith(b"\n") else data + b"\n")
    one = b"".join(blobs)
    with open(path, "wb") as f:
        for _ in range(reps):
            f.write(one)
    return path, reps, len(one) * reps


def build_big_binary(work, lib_root, target):
    libs = []
    for root, dirs, files in os.walk(lib_root):
        dirs.sort()
        for name in sorted(files):
            full = os.path.join(root, name)
            if ".so" not in name or os.path.islink(full) or not os.path.isfile(full):
                continue
            libs.append(full)
    path = os.path.join(work, "big.dll")
    written = 0
    used = 0
    with open(path, "wb") as out:
        for lib in libs:
            if written >= target:
                break
            try:
                with open(lib, "rb") as f:
                    data = f.read(target - written)
            except OSError:
                continue
            out.write(data)
            written += len(data)
            used += 1
    open(os.path.join(work, "empty.dll"), "wb").close()
    return path, used, written


def rarest_byte(path, sample=8 << 20):
    """The least frequent byte value that does occur in the file's first bytes."""
    with open(path, "rb") as f:
        data = f.read(sample)
    counts = [(data.count(bytes([b])), b) for b in range(256)]
    present = [cb for cb in counts if cb[0] > 0]
    return min(present)[1]


def ensure_kernel(work):
    """Unpacks the newest linux-source tarball into work/kernel/ once; returns
    the tree's top directory (relative to work) or None."""
    tarballs = sorted(glob.glob("/usr/src/linux-source-*.tar.*"))
    if not tarballs:
        return None
    kernel = os.path.join(work, "kernel")
    done = os.path.join(kernel, "unpacked-from")
    if os.path.exists(done) and open(done).read().strip() == tarballs[-1]:
        tops = [d for d in os.listdir(kernel) if os.path.isdir(os.path.join(kernel, d))]
        if len(tops) == 1:
            return os.path.join("kernel", tops[0])
    if os.path.isdir(kernel):
        shutil.rmtree(kernel)
    os.makedirs(kernel)
    print(f"corpus: unpacking {tarballs[-1]} into {kernel} ...", flush=True)
    subprocess.check_call(["tar", "-xf", tarballs[-1], "-C", kernel])
    with open(done, "w") as f:
        f.write(tarballs[-1] + "\n")
    tops = [d for d in os.listdir(kernel) if os.path.isdir(os.path.join(kernel, d))]
    return os.path.join("kernel", tops[0]) if len(tops) == 1 else None


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--work", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), "work"))
    ap.add_argument("--include", default="/usr/include")
    ap.add_argument("--libs", default="/usr/lib")
    ap.add_argument("--text-mb", type=int, default=350)
    ap.add_argument("--binary-mb", type=int, default=150)
    ap.add_argument("--force", action="store_true", help="rebuild even when corpus.json matches")
    args = ap.parse_args()

    os.makedirs(args.work, exist_ok=True)
    kernel = ensure_kernel(args.work)
    with open(os.path.join(args.work, "kernel.json"), "w") as f:
        json.dump({"tree": kernel}, f)
    manifest_path = os.path.join(args.work, "corpus.json")
    wanted = {"layout": LAYOUT_VERSION, "include": args.include, "libs": args.libs,
              "text_mb": args.text_mb, "binary_mb": args.binary_mb}
    if not args.force and os.path.exists(manifest_path):
        with open(manifest_path) as f:
            old = json.load(f)
        present = all(os.path.exists(os.path.join(args.work, n))
                      for n in ("tree", "big.h", "big.dll", "empty.dll"))
        if present and all(old.get(k) == v for k, v in wanted.items()) \
                and os.path.getsize(os.path.join(args.work, "big.h")) == old["big_text_bytes"]:
            print(f"corpus: reusing {args.work} ({old['tree_files']} files, "
                  f"{old['big_text_bytes'] / 1e6:.0f} MB text, {old['big_binary_bytes'] / 1e6:.0f} MB binary)")
            return 0

    print(f"corpus: copying text files of {args.include} ...", flush=True)
    tree_files, tree_bytes = build_tree(args.work, args.include)
    if not tree_files:
        print(f"corpus: no usable files under {args.include}", file=sys.stderr)
        return 1
    print(f"corpus: building big.h from {len(tree_files)} files ...", flush=True)
    big_text, reps, text_bytes = build_big_text(args.work, tree_files, tree_bytes, args.text_mb * 1000 * 1000)
    print(f"corpus: building big.dll from shared libraries of {args.libs} ...", flush=True)
    big_bin, libs_used, bin_bytes = build_big_binary(args.work, args.libs, args.binary_mb * 1000 * 1000)
    if bin_bytes == 0:
        print(f"corpus: no shared library found under {args.libs}", file=sys.stderr)
        return 1

    manifest = dict(wanted)
    manifest.update({
        "tree_files": len(tree_files), "tree_bytes": tree_bytes,
        "big_text_bytes": text_bytes, "big_text_repeats": reps,
        "big_binary_bytes": bin_bytes, "big_binary_libraries": libs_used,
        "rare_byte_text": rarest_byte(big_text), "rare_byte_binary": rarest_byte(big_bin),
    })
    with open(os.path.join(args.work, "tree_files.txt"), "w") as f:
        f.write("".join("tree/" + rel + "\n" for rel in tree_files))
    with open(manifest_path, "w") as f:
        json.dump(manifest, f, indent=1)
    print(f"corpus: {len(tree_files)} files ({tree_bytes / 1e6:.0f} MB) in tree/, big.h {text_bytes / 1e6:.0f} MB "
          f"({reps} copies), big.dll {bin_bytes / 1e6:.0f} MB ({libs_used} libraries)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
