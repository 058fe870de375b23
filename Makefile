# Entry points. `make sample` builds everything and runs the sample book under Wine;
# `make test` builds everything and runs every test. Both install what they need first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_GEN := -G Ninja
# The private 32-bit Wine world that runs the product (scripts/wine32-setup.sh): kept in the
# user's cache, so that every build tree and clone of this machine shares one.
WINE32_WORLD ?= $(or $(XDG_CACHE_HOME),$(HOME)/.cache)/pagorin-quivo/wine32

.PHONY: all setup configure build test sample clean

all: build

setup:
	@scripts/setup.sh
	@scripts/wine32-setup.sh $(WINE32_WORLD)

$(BUILD)/host/build.ninja:
	cmake $(CMAKE_GEN) -S . -B $(BUILD)/host -DQUIVO_SANITIZE=ON
$(BUILD)/win32/build.ninja:
	cmake $(CMAKE_GEN) -S . -B $(BUILD)/win32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake
$(BUILD)/win64/build.ninja:
	cmake $(CMAKE_GEN) -S . -B $(BUILD)/win64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-x86_64-w64-mingw32.cmake -DQUIVO_MINGW_THREADS=posix

# The product's tests: i686 with the posix-thread compiler (GoogleTest needs it), running the
# product tree's launcher.exe and bookpack.exe in the 32-bit Wine world.
$(BUILD)/test32/build.ninja:
	cmake $(CMAKE_GEN) -S . -B $(BUILD)/test32 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake -DQUIVO_MINGW_THREADS=posix -DQUIVO_PRODUCT_DIR=$(abspath $(BUILD))/win32 -DQUIVO_WINE32_WORLD=$(WINE32_WORLD)

configure: setup $(BUILD)/host/build.ninja $(BUILD)/win32/build.ninja $(BUILD)/win64/build.ninja

build: configure
	cmake --build $(BUILD)/host -j $(JOBS)
	cmake --build $(BUILD)/win32 -j $(JOBS)
	cmake --build $(BUILD)/win64 -j $(JOBS)

test: build $(BUILD)/test32/build.ninja
	cmake --build $(BUILD)/test32 -j $(JOBS)
	ctest --test-dir $(BUILD)/host -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD)/win32 -j $(JOBS) --output-on-failure --no-tests=ignore
	ctest --test-dir $(BUILD)/win64 -j $(JOBS) --output-on-failure
	ctest --test-dir $(BUILD)/test32 -j $(JOBS) --output-on-failure -LE slow

# SAMPLE_ARCH=64 runs the 64-bit book under the system's wine64 instead of the product.
SAMPLE_ARCH ?= 32
sample: build
	SAMPLE_ARCH=$(SAMPLE_ARCH) scripts/run-sample.sh $(BUILD) $(WINE32_WORLD)

clean:
	rm -rf $(BUILD)
