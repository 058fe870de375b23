# Entry points. `make sample` builds the product stub and the host bookpack, and runs the
# sample book under Wine; `make test` builds everything and runs every test. Both install what
# they need first. `make readme-pictures` runs the sample and puts its pictures in docs/images.
# Every tree is a preset of CMakePresets.json, in build/<preset>: host, win32 (the product),
# win64 and test32.
JOBS ?= $(shell nproc)
# The private 32-bit Wine world that runs the product (scripts/wine32-setup.sh): kept in the
# user's cache, so that every build tree and clone of this machine shares one. The test32
# preset reads its folder from the environment.
WINE32_WORLD ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/pagorin-quivo/wine32
export QUIVO_WINE32_WORLD := $(abspath $(WINE32_WORLD))

.PHONY: all setup configure build test sample readme-pictures clean

all: build

setup:
	@scripts/setup.sh
	@scripts/wine32-setup.sh $(WINE32_WORLD)

TREES := host win32 win64 test32
$(TREES:%=build/%/build.ninja): build/%/build.ninja:
	cmake --preset $*

# The product's tests (i686 with the posix-thread compiler, which GoogleTest needs) run the
# product tree's launcher.exe and bookpack.exe in the 32-bit Wine world: a tree made for
# another world than WINE32_WORLD is configured again.
ifneq ($(wildcard build/test32/CMakeCache.txt),)
ifneq ($(shell sed -n 's/^QUIVO_WINE32_WORLD:[A-Z]*=//p' build/test32/CMakeCache.txt),$(QUIVO_WINE32_WORLD))
.PHONY: build/test32/build.ninja
endif
endif

configure: setup build/host/build.ninja build/win32/build.ninja build/win64/build.ninja

build: configure
	cmake --build --preset host -j $(JOBS)
	cmake --build --preset win32 -j $(JOBS)
	cmake --build --preset win64 -j $(JOBS)

test: build build/test32/build.ninja
	cmake --build --preset test32 -j $(JOBS)
	ctest --preset host -j $(JOBS)
	ctest --preset win32 -j $(JOBS)
	ctest --preset win64 -j $(JOBS)
	ctest --preset test32 -j $(JOBS)

# The sample needs one stub and the host bookpack, not the test programs: it builds those two
# targets only. SAMPLE_ARCH=64 runs the 64-bit book under the system's wine64 instead of the
# product.
SAMPLE_ARCH ?= 32
SAMPLE_TREE := $(if $(filter 64,$(SAMPLE_ARCH)),win64,win32)
sample: setup build/host/build.ninja build/$(SAMPLE_TREE)/build.ninja
	cmake --build --preset host -j $(JOBS) --target bookpack
	cmake --build --preset $(SAMPLE_TREE) -j $(JOBS) --target launcher
	SAMPLE_ARCH=$(SAMPLE_ARCH) scripts/run-sample.sh build $(WINE32_WORLD)

# The README's pictures come from the product's sample run (which takes them anew into
# build/); a developer refreshes them on purpose, so that no other command changes a tracked
# file. The dialog is sometimes extracted away before it is drawn: then nothing is copied.
readme-pictures:
	$(MAKE) sample SAMPLE_ARCH=32
	@test -f build/sample-book-dialog.png && test -f build/sample-book.png || \
	  { echo "readme-pictures: this run did not catch both windows; run it again" >&2; exit 1; }
	cp build/sample-book-dialog.png docs/images/progress-dialog.png
	cp build/sample-book.png docs/images/launcher-window.png

clean:
	rm -rf build
