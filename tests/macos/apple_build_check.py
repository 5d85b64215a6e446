#!/usr/bin/env python3
"""The Apple build path, checked on Linux without Apple's SDK.

  configure  the tree configured for Darwin with clang's Apple target
             (cmake/toolchain-darwin.cmake, nothing found outside the tree):
             it succeeds and defines every macOS bundle with Apple's bundle
             properties, an ld64 export list and the real frameworks, in
             the same place (and with its PkgInfo) for every configuration
             of a multi-config generator (--generator) as under a single.
  resources  every embedded image's assembler source assembles to a Mach-O
             object (x86-64 and arm64) holding the image and its length
             under private-extern names.
  sources    every source of that Darwin tree compiles with clang, the Apple
             target and libc++ with Apple's availability annotations (-Werror):
             C++ to Mach-O objects, Objective-C++ with -fsyntax-only. The frameworks are missing here, so for this
             check alone a test-only include path maps them to GNUstep's
             AppKit and Foundation and to our own stand-ins, and glibc's
             headers stand in for Apple's C library.
"""
import argparse
import concurrent.futures
import json
import os
import plistlib
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile

# target: (bundle folder under bin, executable, exported symbols, frameworks,
#          a source it must compile, a source it must not)
# The bundles that carry a PkgInfo file.
PKGINFO = {"kd19_vst3_mac", "kd19_vst_bundle"}
BUNDLES = {
    "kd19_vst3_mac": ("KD19-VST3.vst3", "KD19-VST3", {"_GetPluginFactory", "_bundleEntry", "_bundleExit"},
                      {"AppKit", "Foundation", "CoreFoundation", "CoreGraphics"}, "plug_view_cocoa.mm",
                      "plug_view_none.cpp"),
    "kd19_vst_bundle": ("KD19-VST.vst", "KD19-VST", {"_VSTPluginMain", "_main_macho"},
                        {"AppKit", "Foundation", "CoreFoundation", "CoreGraphics"}, "CEditorGUI.mm",
                        "plug_editor_none.cpp"),
    "QuillmarKD19CocoaView": ("QuillmarKD19CocoaView.bundle", "QuillmarKD19CocoaView",
                              {"_OBJC_CLASS_$_QuillmarKD19CocoaViewFactory",
                               "_OBJC_METACLASS_$_QuillmarKD19CocoaViewFactory"},
                              {"AppKit", "Foundation", "CoreGraphics", "AudioToolbox", "AudioUnit", "CoreFoundation"},
                              "au_view_factory.mm", "au_listener.mm"),
    "kd19_aax_mac": ("QuillmarKD19.aaxplugin", "QuillmarKD19",
                     {"_ACFStartup", "_ACFShutdown", "_ACFRegisterPlugin", "_ACFRegisterComponent",
                      "_ACFGetClassFactory", "_ACFCanUnloadNow", "_ACFGetSDKVersion"},
                     {"AppKit", "Foundation"}, "KD19_GUI_Mac.mm", "KD19_GUI_None.cpp"),
    "kd19_aax_view": ("QuillmarKD19.aaxplugin/Contents/Resources/QuillmarKD19GUI.bundle", "QuillmarKD19GUI",
                      {"_OBJC_CLASS_$_QuillmarKD19_AAX_ViewFactory",
                       "_OBJC_METACLASS_$_QuillmarKD19_AAX_ViewFactory"},
                      {"AppKit", "Foundation", "CoreGraphics"}, "QuillmarKD19_AAX_ViewFactory.mm", None),
}
# Linux programs and libraries a Mac tree must not define or link.
LINUX_ONLY = re.compile(r"X11|jack|tinyxml|kd19_x11|kd19_editor\b|kd19-x86-64|installer")

failures = []


def fail(message):
    failures.append(message)
    print("FAIL: " + message)


def run(cmd, **kw):
    return subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, **kw)


# ---- configure


def configure(args):
    tree = args.tree
    shutil.rmtree(tree, ignore_errors=True)
    query = os.path.join(tree, ".cmake", "api", "v1", "query")
    os.makedirs(query)
    open(os.path.join(query, "codemodel-v2"), "w").close()
    # A multi-config generator (Xcode's kind) gives every configuration its
    # targets; each bundle must lie where it does under a single one.
    generator = ["-G", args.generator] if args.generator else []
    r = run([args.cmake, "-S", args.source, "-B", tree, *generator,
             "-DCMAKE_TOOLCHAIN_FILE=" + os.path.join(args.source, "cmake", "toolchain-darwin.cmake"),
             "-DCMAKE_BUILD_TYPE=RelWithDebInfo", "-DCMAKE_EXPORT_COMPILE_COMMANDS=ON"])
    print(r.stdout)
    if r.returncode != 0:
        fail("the Darwin configure failed")
        return
    reply = os.path.join(tree, ".cmake", "api", "v1", "reply")
    index = json.load(open(os.path.join(reply, sorted(f for f in os.listdir(reply) if f.startswith("index-"))[-1])))
    codemodel = json.load(open(os.path.join(reply, index["reply"]["codemodel-v2"]["jsonFile"])))
    configurations = codemodel["configurations"]
    if args.generator and len(configurations) < 2:
        fail(f"{args.generator} gave {len(configurations)} configuration(s)")
    for configuration in configurations:
        if len(configurations) > 1:
            print(f"configuration {configuration['name']}:")
        check_configuration(tree, reply, configuration)


def check_configuration(tree, reply, configuration):
    targets = {}
    for t in configuration["targets"]:
        targets[t["name"]] = json.load(open(os.path.join(reply, t["jsonFile"])))
    for name, t in targets.items():
        fragments = " ".join(f["fragment"] for f in t.get("link", {}).get("commandFragments", []))
        if LINUX_ONLY.search(name) or LINUX_ONLY.search(fragments):
            fail(f"{name}: a Linux-only target or library in the Mac tree ({fragments})")
    bin_dir = os.path.join(tree, "bin")
    for name, (folder, exe, exports, frameworks, wanted, unwanted) in BUNDLES.items():
        t = targets.get(name)
        if t is None:
            fail(f"{name}: not defined")
            continue
        check_bundle(name, t, bin_dir, folder, exe, exports, frameworks, wanted, unwanted)
        if name in PKGINFO and not os.path.isfile(os.path.join(bin_dir, folder, "Contents", "PkgInfo")):
            fail(f"{name}: no PkgInfo in {folder}/Contents")
    print(f"configure: {len(targets)} targets, {len(BUNDLES)} macOS bundles checked")


def check_bundle(name, t, bin_dir, folder, exe, exports, frameworks, wanted, unwanted):
    if t["type"] != "MODULE_LIBRARY":
        fail(f"{name}: a {t['type']}, not a loadable bundle (MODULE)")
    # Artifact paths are relative to the top of the tree.
    artifact = os.path.normpath(os.path.join(os.path.dirname(bin_dir), t["artifacts"][0]["path"]))
    want = os.path.normpath(os.path.join(bin_dir, folder, "Contents", "MacOS", exe))
    if artifact != want:
        fail(f"{name}: executable at {artifact}, not {want}")
    fragments = [f["fragment"] for f in t["link"]["commandFragments"]]
    flags = " ".join(fragments)
    for fw in frameworks:
        if f"-framework {fw}" not in flags:
            fail(f"{name}: does not link the {fw} framework")
    lists = [f.split(",", 2)[2] for f in flags.split() if f.startswith("-Wl,-exported_symbols_list,")]
    if len(lists) != 1:
        fail(f"{name}: no ld64 export list ({fragments})")
    else:
        symbols = set(open(lists[0]).read().split())
        if symbols != exports:
            fail(f"{name}: exports {sorted(symbols)}, not {sorted(exports)}")
    if any("--version-script" in f or "--no-undefined" in f for f in fragments):
        fail(f"{name}: GNU ld flags in a Mac link")
    # Objects of an object library count as the sources they came from.
    sources = [re.sub(r"\.o$", "", os.path.basename(s["path"])) for s in t["sources"]]
    if wanted not in sources:
        fail(f"{name}: {wanted} is not among its sources")
    if unwanted in sources:
        fail(f"{name}: links {unwanted}")
    plist_path = os.path.join(bin_dir, folder, "Contents", "Info.plist")
    try:
        plist = plistlib.load(open(plist_path, "rb"))
    except (OSError, plistlib.InvalidFileException) as e:
        fail(f"{name}: no readable Info.plist ({e})")
        return
    if plist.get("CFBundleExecutable") != exe or not plist.get("CFBundleIdentifier"):
        fail(f"{name}: Info.plist names {plist.get('CFBundleExecutable')!r} / {plist.get('CFBundleIdentifier')!r}")


# ---- Mach-O objects

MH_MAGIC_64 = 0xFEEDFACF
CPU = {"x86_64-apple-macos10.13": 0x01000007, "arm64-apple-macos11": 0x0100000C}


def macho_symbols(path):
    """(cpu type, file type, {name: (n_type, bytes from the symbol to its section's end)})."""
    data = open(path, "rb").read()
    magic, cpu, _, filetype, ncmds, _, _, _ = struct.unpack_from("<IiiIIIII", data, 0)
    if magic != MH_MAGIC_64:
        return None
    sections, symbols, at = [], {}, 32
    symtab = None
    for _ in range(ncmds):
        cmd, size = struct.unpack_from("<II", data, at)
        if cmd == 0x19:  # LC_SEGMENT_64
            nsects = struct.unpack_from("<I", data, at + 64)[0]
            for i in range(nsects):
                s = at + 72 + 80 * i
                addr, sect_size, offset = struct.unpack_from("<QQI", data, s + 32)
                sections.append((addr, sect_size, offset))
        elif cmd == 0x2:  # LC_SYMTAB
            symtab = struct.unpack_from("<IIII", data, at + 8)
        at += size
    if symtab:
        symoff, nsyms, stroff, _ = symtab
        for i in range(nsyms):
            strx, n_type, n_sect, _, value = struct.unpack_from("<IBBHQ", data, symoff + 16 * i)
            name = data[stroff + strx:data.index(b"\0", stroff + strx)].decode()
            if 0 < n_sect <= len(sections):
                addr, sect_size, offset = sections[n_sect - 1]
                symbols[name] = (n_type, data[offset + value - addr:offset + sect_size])
    return cpu, filetype, symbols


def resources(args):
    sources = sorted(f for f in os.listdir(args.gen) if f.endswith(".S"))
    if not sources:
        fail(f"no embedded image sources in {args.gen}")
    with tempfile.TemporaryDirectory() as tmp:
        for source in sources:
            name = source[:-2]
            text = open(os.path.join(args.gen, source)).read()
            blob = open(re.search(r'\.incbin "([^"]+)"', text).group(1), "rb").read()
            for target, cpu in CPU.items():
                obj = os.path.join(tmp, f"{name}-{target}.o")
                r = run([args.clang, "-target", target, "-c", os.path.join(args.gen, source), "-o", obj])
                if r.returncode != 0:
                    fail(f"{source} for {target}: {r.stdout.strip()}")
                    continue
                parsed = macho_symbols(obj)
                if parsed is None or parsed[0] != cpu or parsed[1] != 1:
                    fail(f"{source} for {target}: not a Mach-O object of that processor")
                    continue
                symbols = parsed[2]
                image, length = symbols.get(f"_kd19_img_{name}"), symbols.get(f"_kd19_img_{name}_len")
                if image is None or length is None:
                    fail(f"{source} for {target}: symbols missing ({sorted(symbols)})")
                    continue
                for n_type, _ in (image, length):
                    if n_type & 0x11 != 0x11:  # N_EXT | N_PEXT: global to the bundle, exported by none
                        fail(f"{source} for {target}: symbol type {n_type:#x} is not private extern")
                if image[1][:len(blob)] != blob:
                    fail(f"{source} for {target}: the image bytes differ from the stream")
                if struct.unpack_from("<I", length[1])[0] != len(blob):
                    fail(f"{source} for {target}: the length is not {len(blob)}")
    print(f"resources: {len(sources)} images, each assembled for {len(CPU)} Mach-O targets")


# ---- sources


def shim_headers(root, source_dir):
    """The test-only framework path: forwarding headers, never used by a Mac build."""
    files = {
        "AppKit/AppKit.h": '#import "/usr/include/GNUstep/AppKit/AppKit.h"\n'
                           '// AppKit declares it; GNUstep has none.\n'
                           'extern "C" BOOL NSApplicationLoad(void);\n',
        "Foundation/Foundation.h": '#import "/usr/include/GNUstep/Foundation/Foundation.h"\n',
        "CoreGraphics/CoreGraphics.h": f'#include "{source_dir}/sdk/coregraphics/standin/CoreGraphics.h"\n',
        "CoreFoundation/CoreFoundation.h":
            f'#include "{source_dir}/sdk/corefoundation/CoreFoundation/CoreFoundation.h"\n',
        "AudioToolbox/AudioToolbox.h": f'#include "{source_dir}/sdk/audiotoolbox/standin/AudioToolbox.h"\n',
        "AudioUnit/AudioUnit.h": f'#include "{source_dir}/sdk/audiotoolbox/standin/AudioToolbox.h"\n',
        "AudioUnit/AUCocoaUIView.h": f'#import "{source_dir}/sdk/audiotoolbox/standin/AUCocoaUIView.h"\n',
        # Apple's C library has the C-locale calls here; glibc in these two.
        "xlocale.h": "#include <locale.h>\n#include <stdlib.h>\n",
    }
    for name, text in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w") as f:
            f.write("#pragma once\n" + text)


def apple_libcxx_config(root, compiler):
    """libc++ as Apple ships it: with the vendor's availability annotations
    (Debian builds it without), so that what a deployment target lacks, such
    as the floating-point to_chars before macOS 13.3, is refused here too."""
    r = run([compiler, "--target=x86_64-apple-macos10.13", "-stdlib=libc++", "-x", "c++", "-E", "-H", "-",
             "-o", os.devnull], input="#include <__config_site>\n")
    found = re.search(r"^\.+ (\S*__config_site)$", r.stdout, re.M)
    if found is None:
        fail("libc++'s __config_site not found (libc++-dev)")
        return
    os.makedirs(root, exist_ok=True)
    with open(found.group(1)) as f, open(os.path.join(root, "__config_site"), "w") as out:
        out.write("".join(line for line in f if "_LIBCPP_HAS_NO_VENDOR_AVAILABILITY_ANNOTATIONS" not in line))


def sources(args):
    commands = json.load(open(os.path.join(args.tree, "compile_commands.json")))
    gcc_include = run(["gcc", "-print-file-name=include"]).stdout.strip()
    # glibc's headers as Apple's C library: Darwin predefines __nonnull, and
    # clang defines _GNU_SOURCE for Linux targets only.
    c_library = ["-U__nonnull", "-D_GNU_SOURCE", "-idirafter", "/usr/include/x86_64-linux-gnu"]
    # GNUstep's AppKit and Foundation over the GNU runtime's headers.
    objc = ["-idirafter", "/usr/include/GNUstep", "-idirafter", gcc_include, "-fobjc-runtime=gcc", "-fno-blocks",
            "-DGNUSTEP", "-DGNU_RUNTIME=1", "-DGNUSTEP_BASE_LIBRARY=1", "-DGNU_GUI_LIBRARY=1",
            "-fconstant-string-class=NSConstantString"]
    with tempfile.TemporaryDirectory() as tmp:
        shims = os.path.join(tmp, "frameworks")
        shim_headers(shims, args.source)
        libcxx = os.path.join(tmp, "libcxx")
        cxx = next(e for e in commands if e["file"].endswith(".cpp"))
        apple_libcxx_config(libcxx, shlex.split(cxx["command"])[0])

        def compile_one(i, entry):
            argv = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
            kept, skip = [], False
            for a in argv:
                if skip:
                    skip = False
                elif a == "-o":
                    skip = True
                else:
                    kept.append(a)
            source = entry["file"]
            obj = os.path.join(tmp, f"{i}.o")
            extra = ["-isystem", libcxx] + c_library + ["-idirafter", shims, "-Werror"]
            if source.endswith(".mm"):
                extra += objc + ["-fsyntax-only"]
            else:
                extra += ["-o", obj]
            r = run(kept[:1] + extra + kept[1:], cwd=entry["directory"])
            if r.returncode != 0:
                return source, r.stdout.strip()
            if not source.endswith(".mm"):
                with open(obj, "rb") as f:
                    if struct.unpack("<I", f.read(4))[0] != MH_MAGIC_64:
                        return source, "not a Mach-O object"
            return source, None

        entries = [e for e in commands if not e["file"].endswith(".S")]  # the resources check assembles those
        jobs = max(1, min(4, os.cpu_count() or 1))
        with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
            results = list(pool.map(lambda p: compile_one(*p), enumerate(entries)))
    for source, error in results:
        if error is not None:
            fail(f"{os.path.relpath(source, args.source)}:\n{error}")
    mm = sum(1 for e in entries if e["file"].endswith(".mm"))
    print(f"sources: {len(entries) - mm} C++ sources compiled to Mach-O objects, "
          f"{mm} Objective-C++ sources checked with -fsyntax-only")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    sub = parser.add_subparsers(dest="what", required=True)
    p = sub.add_parser("configure")
    p.add_argument("--cmake", required=True)
    p.add_argument("--source", required=True)
    p.add_argument("--tree", required=True)
    p.add_argument("--generator", help="a multi-config generator to configure with (default: CMake's)")
    p = sub.add_parser("resources")
    p.add_argument("--clang", required=True)
    p.add_argument("--gen", required=True)
    p = sub.add_parser("sources")
    p.add_argument("--source", required=True)
    p.add_argument("--tree", required=True)
    args = parser.parse_args()
    {"configure": configure, "resources": resources, "sources": sources}[args.what](args)
    if failures:
        print(f"{len(failures)} failure(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
