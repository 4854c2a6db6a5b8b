# Korvane Taschenrechner: `make run` and `make test` install what is missing,
# configure, build, and start the calculator or run every test headless.

BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD?= build-bench
FUZZ_BUILD ?= build-fuzz
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
FUZZ_SECONDS ?= 60
# The metafile corpus holds a 1.2 MB picture that must be read whole.
FUZZ_METAFILE_MAX_LEN := 1300000

BASE_PKGS  := g++ cmake make ninja-build pkg-config libgtest-dev qt6-base-dev qt6-svg-dev qt6-qpa-plugins fonts-dejavu-core xvfb xdotool strace \
              qt6-translations-l10n openbox x11-utils desktop-file-utils appstream locales \
              dbus at-spi2-core python3-pyatspi clang-format python3
BENCH_PKGS := libbenchmark-dev libmuparser-dev libx11-dev
FUZZ_PKGS  := clang libclang-rt-14-dev
# Only for make package: building the Debian package and checking it.
PACKAGE_PKGS := debhelper dpkg-dev lintian

CMAKE_FLAGS := -G Ninja -DCMAKE_BUILD_TYPE=Release

.PHONY: all deps deps-bench deps-fuzz deps-package build build-asan run test bench fuzz package clean

all: build

# Installs only the Debian packages that are missing.
define install_missing
	@missing=""; for p in $(1); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" != 0 ]; then \
	    echo "Missing Debian packages:$$missing"; \
	    echo "Install them as root: apt-get install$$missing"; exit 1; \
	  fi; \
	  echo "Installing:$$missing"; \
	  apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing \
	    || { echo "Could not install:$$missing"; exit 1; }; \
	fi
endef

deps:
	$(call install_missing,$(BASE_PKGS))

deps-bench: deps
	$(call install_missing,$(BENCH_PKGS))

deps-fuzz: deps
	$(call install_missing,$(FUZZ_PKGS))

deps-package: deps
	$(call install_missing,$(PACKAGE_PKGS))

build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The plain-C++ units again, under AddressSanitizer and UBSan.
build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BUILD_GUI=OFF >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test: build build-asan
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	cd $(ASAN_BUILD) && QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=1 \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

run: build
	@if [ -x $(BUILD)/bin/KVCalc ] && { [ -n "$$DISPLAY" ] || [ -n "$$WAYLAND_DISPLAY" ]; }; then \
	  exec $(BUILD)/bin/KVCalc; \
	elif [ -x $(BUILD)/bin/KVCalc ]; then \
	  echo "No display available: starting the command-line calculator kvcalc-eval instead."; \
	  exec $(BUILD)/bin/kvcalc-eval; \
	else \
	  echo "The calculator window is not built yet: starting the command-line calculator kvcalc-eval."; \
	  exec $(BUILD)/bin/kvcalc-eval; \
	fi

# The Debian package (debian/), built from a copy of the sources in
# $(BUILD)/deb-src so that the tree stays clean; dpkg-buildpackage leaves
# korvane-taschenrechner_<version>_<arch>.deb and the -dbgsym package beside
# that copy, in $(BUILD). lintian then checks both: an error or a warning
# fails the target. Install with: apt-get install ./build/korvane-taschenrechner_*.deb
package: deps-package
	rm -rf $(BUILD)/deb-src $(BUILD)/korvane-taschenrechner*_*
	mkdir -p $(BUILD)/deb-src
	tar -c --exclude-vcs --exclude='./build*' --exclude='./obj-*' --exclude='./debian/.debhelper' \
	  --exclude='./debian/korvane-taschenrechner*' --exclude='./debian/tmp' --exclude='./debian/files' \
	  --exclude='./debian/debhelper-build-stamp' --exclude='./debian/*.substvars' -f - . \
	  | tar -x -C $(BUILD)/deb-src
	cd $(BUILD)/deb-src && dpkg-buildpackage -b -us -uc
	lintian --fail-on error,warning --info $(BUILD)/korvane-taschenrechner_*.changes
	@ls -1 $(BUILD)/korvane-taschenrechner*_*.deb

bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_FLAGS) -DKV_BUILD_BENCH=ON -DKV_BUILD_TESTS=OFF >/dev/null
	cmake --build $(BENCH_BUILD) -j $(JOBS) --target kv_bench KVCalc kv-start-time kv-bare-window
	$(BENCH_BUILD)/bin/kv_bench
	tools/measure-start.sh $(BENCH_BUILD)

fuzz: deps-fuzz
	CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKV_BUILD_GUI=OFF \
	  -DKV_BUILD_FUZZ=ON -DKV_BUILD_TESTS=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target kv_fuzz
	@for f in $(FUZZ_BUILD)/bin/fuzz_*; do \
	  echo "== $$f ($(FUZZ_SECONDS) s)"; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$(basename $$f); \
	  QT_QPA_PLATFORM=offscreen \
	  $$f -max_total_time=$(FUZZ_SECONDS) -timeout=5 -rss_limit_mb=4096 \
	    -max_len=$$([ $$(basename $$f) = fuzz_metafile ] && echo $(FUZZ_METAFILE_MAX_LEN) || echo 40000) \
	    $$([ -f fuzz/$$(basename $$f).dict ] && echo -dict=fuzz/$$(basename $$f).dict) \
	    $(FUZZ_BUILD)/corpus/$$(basename $$f) $$(ls -d fuzz/corpus/$$(basename $$f) 2>/dev/null) || exit 1; \
	done

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
