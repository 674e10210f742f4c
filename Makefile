# A thin wrapper around CMake; everything real lives in CMakeLists.txt.
JOBS ?= $(shell nproc)
# The clang that builds the libFuzzer targets.
FUZZ_CXX ?= clang++-14
export FUZZ_CXX

.PHONY: all build run test format test-windows test-arm windows windows-zip arm64 armhf \
	package-arm64 package-armhf bench install package clean

all: build

build:
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: build
	cmake --build --preset default --target demo
	cd build/demo && ../juxocfg

test: build
	cmake -DSOURCE=$(CURDIR) -P cmake/check_format.cmake
	ctest --preset default
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan
	cmake --preset fuzz -DCMAKE_CXX_COMPILER=$${FUZZ_CXX:-clang++-14}
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	ctest --preset fuzz
	cmake -DSOURCE=$(CURDIR) -P cmake/windows_stage.cmake
	cmake -DSOURCE=$(CURDIR) -P cmake/arm_stage.cmake

# Formats every C and C++ file as .clang-format says.
format:
	cmake -DSOURCE=$(CURDIR) -DFIX=ON -P cmake/check_format.cmake

# The Windows stage alone (after a build of the default preset).
test-windows: build
	cmake -DSOURCE=$(CURDIR) -P cmake/windows_stage.cmake

# The ARM stages alone (after a build of the default preset): arm64 and armhf
# under qemu-user.
test-arm: build
	cmake -DSOURCE=$(CURDIR) -P cmake/arm_stage.cmake

# The Release program for 64-bit ARM (build/arm64/juxocfg) and 32-bit ARM
# (build/armhf/juxocfg), cross-compiled.
arm64 armhf:
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS) --target juxocfg

# Their Debian packages: build/arm64/juxocfg_1.0.0-1_arm64.deb and
# build/armhf/juxocfg_1.0.0-1_armhf.deb.
package-arm64 package-armhf: package-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS) --target juxocfg package_documents
	cd build/$* && cpack -G DEB

# The Windows console build: build/windows/juxocfg.exe, static, x86-64.
windows:
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target juxocfg

# The executable and a README for Windows sysops, in a zip.
windows-zip: windows
	cmake --build --preset windows --target windows-zip

bench:
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target juxocfg bench
	cmake --build --preset release --target run-bench

install:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cmake --install build/release --prefix $(or $(PREFIX),/usr/local)

package:
	cmake --preset release
	cmake --build --preset release -j $(JOBS)
	cd build/release && cpack -G DEB

clean:
	rm -rf build
