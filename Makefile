# Two commands for a newcomer: `make run` and `make test`.
# As root, missing Debian packages are installed first.

JOBS      ?= $(shell nproc)
RELEASE   := build/release
TESTBUILD := build/test
FUZZBUILD := build/fuzz
TSANBUILD := build/tsan
# A compiler cache, when the machine has one, shortens rebuilds across work trees.
CCACHE    := $(shell command -v ccache 2>/dev/null)
LAUNCHER  := $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE),)
RUNDIR    := $(CURDIR)/build/run
FUZZ_SECONDS ?= 60
# A compiler warning fails the release and test builds (WERROR=OFF builds on anyway, for a
# compiler newer than the one the code is kept clean with).
WERROR    ?= ON
# Fuzz targets run side by side, one process each, up to this many at once; FUZZ_RUNS=-1 runs
# each until FUZZ_SECONDS have passed, a number stops it after that many inputs.
FUZZ_JOBS ?= $(shell nproc)
FUZZ_RUNS ?= -1

PACKAGES := g++ cmake ninja-build pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libsdl2-dev libfreetype-dev fonts-dejavu-core \
            libepoxy-dev libegl-dev libegl-mesa0 libgl-dev libosmesa6 libosmesa6-dev libgl1-mesa-dri \
            libopenal-dev libvorbis-dev libenet-dev libimgui-dev \
            libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev \
            espeak-ng
BENCH_PACKAGES := libosmesa6-dev libgl1-mesa-dri
# The test build's sanitized programs each link the whole game: LLVM's linker links them several
# times faster than the default one (CMakeLists.txt takes it when it is there).
TEST_PACKAGES := lld
# The play scenarios: a virtual display with a real pointer, OCR of the pictures, sound tools.
PLAY_PACKAGES := xvfb xdotool tesseract-ocr tesseract-ocr-eng sox imagemagick
# Only the benchmarks compare with these (the reader against RapidJSON's parser).
COMPARE_PACKAGES := rapidjson-dev
FUZZ_PACKAGES  := clang libclang-rt-14-dev

.PHONY: all deps run build test tsan bench fuzz format clean

all: build

# Installs what is missing (only as root; otherwise says what to install).
define install_missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "installing:$$missing"; \
	    export DEBIAN_FRONTEND=noninteractive; \
	    apt-get install -y --no-install-recommends $$missing >/dev/null 2>&1 || \
	      { apt-get update -qq && apt-get install -y --no-install-recommends $$missing; }; \
	  else echo "missing packages:$$missing (run as root or install them)"; fi; \
	fi
endef

deps:
	$(call install_missing,$(PACKAGES))

$(RELEASE)/build.ninja: | deps
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORV3_TESTS=OFF -DKORV3_BENCH=ON \
	  -DKORV3_RUN_DIR=$(RUNDIR) -DKORV3_WERROR=$(WERROR) $(LAUNCHER)

build: deps $(RELEASE)/build.ninja
	cmake --build $(RELEASE) -j $(JOBS)

# KORV3_INPUT_SCRIPT may be relative to the directory make was started in: it is passed on
# made absolute, since the program runs in the run tree.
run: build
	cd $(RUNDIR)/bin && $(CURDIR)/$(RELEASE)/tools/installer korv3Msg.msg ./lobbyreg && \
	  $(if $(KORV3_INPUT_SCRIPT),KORV3_INPUT_SCRIPT=$(abspath $(KORV3_INPUT_SCRIPT))) ./korv3

# Line tables only (-g1): sanitizer reports still name file and line, and the build takes a
# fifth less time than with full debug information. Each test runs once: a test that fails once
# is a fault to find (docs/testing.md). Each test declares the cores it occupies, so -j $(JOBS)
# runs no more drawing threads than there are cores.
test: deps
	$(call install_missing,$(TEST_PACKAGES) $(BENCH_PACKAGES))
	$(call install_missing,$(PLAY_PACKAGES))
	cmake -S . -B $(TESTBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORV3_SANITIZE=ON -DKORV3_TESTS=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DKORV3_RASTER_UNCHECKED=ON -DKORV3_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(TESTBUILD) -j $(JOBS)
	cd $(TESTBUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

# The rasteriser's tests under ThreadSanitizer: the pictures drawn in bands by the render workers,
# and the models' polygons worked out in shares on them.
tsan: deps
	cmake -S . -B $(TSANBUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKORV3_TSAN=ON -DKORV3_TESTS=ON \
	  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" $(LAUNCHER)
	cmake --build $(TSANBUILD) -j $(JOBS) --target test_qRender test_qClass
	TSAN_OPTIONS=halt_on_error=1 KORV3_BACKEND=headless $(TSANBUILD)/tests/test_qRender \
	  --gtest_filter='Bands.*:Shares.*:FormatsAndThreads/Scene.*:Threads/TexturedScene.*'
	TSAN_OPTIONS=halt_on_error=1 KORV3_BACKEND=headless $(TSANBUILD)/tests/test_qClass \
	  --gtest_filter='RenderScene.*'

bench: deps
	$(call install_missing,$(BENCH_PACKAGES) $(COMPARE_PACKAGES))
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORV3_TESTS=OFF -DKORV3_BENCH=ON \
	  -DKORV3_RUN_DIR=$(RUNDIR) -DKORV3_WERROR=$(WERROR) $(LAUNCHER)
	cmake --build $(RELEASE) -j $(JOBS)
	@for b in $(RELEASE)/bench/*; do [ -x "$$b" ] && { echo "== $$b"; "$$b" || exit 1; }; done; true

fuzz: deps
	$(call install_missing,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZBUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORV3_SANITIZE=ON \
	  -DKORV3_TESTS=OFF -DKORV3_FUZZ=ON -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link" $(LAUNCHER)
	cmake --build $(FUZZBUILD) -j $(JOBS)
	@fuzz/runAll.sh $(FUZZBUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_RUNS)

format:
	find engine platform game lobbyreg tools bench fuzz test_support -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf build
