# SPDX-License-Identifier: GPL-3.0-or-later
# Wrappers for the everyday commands; each installs the Debian packages it needs first.
.PHONY: all build run test test-sanitize test-fresh bench fuzz format lint translations test-windows windows package \
	package-check windows-zip windows-msi test-windows-gui bench-windows release release-check

PARALLEL ?= $(shell nproc 2>/dev/null || echo 2)

# A build folder made from scratch compiles through ccache when there is one (CMake reads these at
# a folder's first configuration), so builds that repeat in CI and in make test-fresh are quick.
# Paths inside the checkout are hashed relative to it, so two clones in different folders (CI's,
# a developer's, a release check's) share one another's compilations.
ifneq ($(shell command -v ccache 2>/dev/null),)
export CMAKE_CXX_COMPILER_LAUNCHER ?= ccache
export CCACHE_BASEDIR ?= $(CURDIR)
endif

all: build

# The window and the tools in build-run/ (see scripts/build-program.sh): after make test, a link to
# its build/, so that make run compiles nothing make test has compiled.
build:
	scripts/install-deps.sh run
	scripts/build-program.sh

run: build
	scripts/run.sh

test:
	scripts/install-deps.sh test
	cmake --preset default
	cmake --build --preset default
	ctest --preset default -j $(PARALLEL)

# Every test but the one past 2 GiB, under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize:
	scripts/install-deps.sh test
	cmake --preset sanitize
	cmake --build --preset sanitize
	ctest --preset sanitize -j $(PARALLEL)

bench:
	scripts/install-deps.sh bench
	bench/run.sh

# The fuzz targets (clang, libFuzzer, sanitizers; tests/fuzz), each for a fixed number of runs
# from a fixed seed, so a CI run does the same work whatever the machine's load. The counts keep
# the whole under a few minutes on two busy cores: a cipher or pipeline run starts threads, a key
# check reads 128 KiB, a log run writes files. Each runs in a temporary HOME; what it finds (and
# any slow input) lands in build-fuzz/NAME-*.
FUZZ_SEED ?= 1
FUZZ_TARGETS ?= cipher:4000 pipeline:3000 key-check:5000 utf8:100000 log:6000
fuzz:
	scripts/install-deps.sh fuzz
	cmake --preset fuzz
	cmake --build --preset fuzz
	for target in $(FUZZ_TARGETS); do \
		name=$${target%%:*}; runs=$${target#*:}; \
		echo "== qandor-fuzz-$$name: $$runs runs"; \
		tests/support/isolated-home.sh build-fuzz/qandor-fuzz-$$name -runs=$$runs \
			-seed=$(FUZZ_SEED) -max_len=16384 -artifact_prefix=build-fuzz/$$name- \
			-print_final_stats=1 || exit 1; \
	done

# clang-tidy with the repository's .clang-tidy over src/ and tools/; any finding fails the build.
# It reads the compile database of build/ when make test made one, else that of make run's
# build-run/ (either brought up to date first: clang-tidy needs the headers moc and uic generate).
lint:
	scripts/install-deps.sh test
	if [ -f build/compile_commands.json ]; then \
		cmake --build build && scripts/lint.sh build; \
	else \
		scripts/build-program.sh && scripts/lint.sh build-run; \
	fi

# The README's two commands as a new user meets them: a fresh Debian 12 root (debootstrap, cached
# in ~/.cache/qandor) with only make and git, this commit in /root/qandor, make run without a
# display, then make test. Root only: it runs debootstrap and chroot. TEST_FRESH_ARGS=--run-only
# leaves make test out, for a CI that has no time for it.
TEST_FRESH_ARGS ?=
test-fresh:
	scripts/install-deps.sh fresh
	scripts/test-fresh.sh $(TEST_FRESH_ARGS)

# The Debian package, build-package/qandor_VERSION_ARCH.deb, built with Debian's hardening flags.
BUILDFLAGS = DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get
package:
	scripts/install-deps.sh package
	cmake --preset package \
		-DCMAKE_CXX_FLAGS="$$($(BUILDFLAGS) CPPFLAGS) $$($(BUILDFLAGS) CXXFLAGS)" \
		-DCMAKE_EXE_LINKER_FLAGS="$$($(BUILDFLAGS) LDFLAGS)"
	cmake --build --preset package
	cd build-package && cpack

# Installs the package as a user would, encrypts through the installed window, removes it again.
# Root only: it runs dpkg.
package-check: package
	tests/package/check.sh

format:
	cmake --build --preset default --target format

# Brings translations/qandor_*.ts up to date with the window's texts (lupdate): new texts come in
# unfinished, texts that left the code leave. Translate the new ones, then `make test`.
translations:
	scripts/install-deps.sh run
	cmake --preset default
	cmake --build --preset default --target update_translations

# The core, the log, the tools and their tests built for 64-bit Windows with mingw-w64 and run
# under wine. The wine prefix lives in build-windows/wineprefix (never ~/.wine); scripts/wine-run.sh
# boots it before the first program runs (test discovery hangs otherwise) and keeps wine quiet
# (WINEDEBUG=-all). The prefix is booted before CTest so that its creation does not count against
# the first test's time-out, and the server is stopped at the end so nothing outlives the run.
test-windows:
	scripts/install-deps.sh windows
	cmake --preset windows-cross
	cmake --build --preset windows-cross
	scripts/wine-run.sh build-windows/wineprefix cmd /c exit
	ctest --preset windows-cross -j $(PARALLEL); status=$$?; \
		WINEPREFIX=$(CURDIR)/build-windows/wineprefix wineserver -k 2>/dev/null; exit $$status

# The window for 64-bit Windows: Qt 6 Widgets and Svg cross-built once from Debian's sources into
# ~/.cache/qandor/qt6-mingw/<version> (about an hour on two cores; reused afterwards), then
# qandor.exe, qandor-keygen.exe and the other tools against it in build-windows-ui. Where apt
# serves no qt6-svg source, QANDOR_QTSVG_SOURCE=PATH names Qt's qtsvg-everywhere-src tarball.
QT_WINDOWS = $(if $(QANDOR_QTSVG_SOURCE),QANDOR_QTSVG_SOURCE="$(QANDOR_QTSVG_SOURCE)") scripts/build-qt-windows.sh
windows:
	scripts/install-deps.sh windows
	$(QT_WINDOWS)
	cmake --preset windows
	cmake --build --preset windows

# The portable zip, build-windows-ui/Qandor-VERSION-windows-x64.zip: the programs, exactly the Qt
# DLLs and plugins they load and the mingw runtime, stripped (cmake/WindowsPackage.cmake).
windows-zip: windows
	cmake --build --preset windows --target windows-zip

# The MSI installer, build-windows-msi/Qandor-VERSION-windows-x64.msi, made by wixl from the
# packaged build (log always in %LOCALAPPDATA%\Qandor).
windows-msi:
	scripts/install-deps.sh windows
	$(QT_WINDOWS)
	cmake --preset windows-msi
	cmake --build --preset windows-msi --target windows-msi

# The MSI and the zip under wine in a virtual X server, driven through the real dialogs
# (tests/windows/gui.sh); the Linux qandor-cli gives the expected bytes. The screenshot lands in
# build-windows-msi/screenshot-windows.png (docs/ holds the manual's copy).
test-windows-gui: windows-zip windows-msi
	scripts/install-deps.sh test
	cmake --preset default
	cmake --build --preset default --target qandor-cli close_window
	tests/windows/gui.sh build-windows-msi/Qandor-*-windows-x64.msi \
		build-windows-ui/Qandor-*-windows-x64.zip build/qandor-cli build/close_window \
		build-windows-msi/screenshot-windows.png

# qandor-bench.exe beside a plain Win32 ReadFile/WriteFile copy loop, both under wine, in one run
# (bench/windows.sh); needs no Qt.
bench-windows:
	scripts/install-deps.sh windows
	cmake --preset windows-cross
	cmake --build --preset windows-cross --target qandor-bench qandor-win32-copy qandor-keygen
	bench/windows.sh

# The release from a clean clone of the last commit (scripts/release.sh): the source tarball, the
# .deb, the zip and the MSI in release/ with SHA256SUMS, built with SOURCE_DATE_EPOCH set to the
# commit's time so that anyone can build them again and get the same bytes. Needs the Qt for mingw
# in the cache (make windows builds it).
release:
	scripts/install-deps.sh package
	scripts/install-deps.sh windows
	scripts/release.sh

# Two releases from two clones in different folders, the second without ccache, compared byte for
# byte: each file's size and SHA-256 in both, and where an MSI differs, which part.
# RELEASE_CHECK_ARGS=--quick: the tarball, the .deb and the zip only.
RELEASE_CHECK_ARGS ?=
release-check:
	scripts/install-deps.sh package
	scripts/install-deps.sh windows
	scripts/release-check.sh $(RELEASE_CHECK_ARGS)
