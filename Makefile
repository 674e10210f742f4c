# A thin wrapper around CMake; everything real lives in CMakeLists.txt.
# Every target that builds or tests runs at most JOBS jobs at once:
# make test JOBS=4.
JOBS ?= $(shell nproc)
# The clang that builds the libFuzzer targets.
FUZZ_CXX ?= clang++-14
export FUZZ_CXX
STAGE = cmake -DSOURCE=$(CURDIR) -DJOBS=$(JOBS)

# Each target's line beginning with "##" is its line in `make help`.
.PHONY: all build run test format test-windows test-arm windows package-windows windows-zip \
	arm64 armhf package-arm64 package-armhf bench first-frame-order install package clean help

all: build ## the same as make build

build: ## the Debug build of the program and every test, in build/
	cmake --preset default
	cmake --build --preset default -j $(JOBS)

run: ## the program and the demo only, started in build/demo (builds no test)
	cmake --preset default
	cmake --build --preset default -j $(JOBS) --target juxocfg demo
	cd build/demo && ../juxocfg

test: build ## every test: format, build/, ASan and UBSan, fuzzers, Windows and ARM stages
	cmake -DSOURCE=$(CURDIR) -P cmake/check_format.cmake
	ctest --preset default -j $(JOBS)
	cmake --preset asan
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)
	cmake --preset fuzz -DCMAKE_CXX_COMPILER=$${FUZZ_CXX:-clang++-14}
	cmake --build --preset fuzz -j $(JOBS) --target fuzzers
	ctest --preset fuzz -j $(JOBS)
	$(STAGE) -P cmake/windows_stage.cmake
	$(STAGE) -P cmake/arm_stage.cmake

format: ## formats every C and C++ file as .clang-format says
	cmake -DSOURCE=$(CURDIR) -DFIX=ON -P cmake/check_format.cmake

test-windows: build ## the Windows stage alone: its tests under Wine, the zip checked
	$(STAGE) -P cmake/windows_stage.cmake

test-arm: build ## the arm64 and armhf stages alone: their tests under qemu-user
	$(STAGE) -P cmake/arm_stage.cmake

arm64: ## the Release program for 64-bit ARM, build/arm64/juxocfg
armhf: ## the Release program for 32-bit ARM, build/armhf/juxocfg
arm64 armhf:
	cmake --preset $@
	cmake --build --preset $@ -j $(JOBS) --target juxocfg

package-arm64: ## build/arm64/juxocfg_<version>-1_arm64.deb
package-armhf: ## build/armhf/juxocfg_<version>-1_armhf.deb
package-arm64 package-armhf: package-%:
	cmake --preset $*
	cmake --build --preset $* -j $(JOBS) --target juxocfg package_documents
	cd build/$* && cpack -G DEB

windows: ## the Windows console program, build/windows/juxocfg.exe (static, x86-64)
	cmake --preset windows
	cmake --build --preset windows -j $(JOBS) --target juxocfg

package-windows: windows ## build/windows/juxocfg-<version>-windows-x86_64.zip
	cmake --build --preset windows --target windows-zip

windows-zip: package-windows ## the same as make package-windows

bench: ## the benchmark (build/release), never part of the tests
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target juxocfg bench
	cmake --build --preset release --target run-bench

first-frame-order: ## cmake/first_frame.ld anew, from a run of the Release program under valgrind
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target first-frame-order

install: ## the Release program, man page, manual and completion, under PREFIX
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target juxocfg package_documents
	cmake --install build/release --prefix $(or $(PREFIX),/usr/local)

package: ## build/release/juxocfg_<version>-1_<arch>.deb, for this machine
	cmake --preset release
	cmake --build --preset release -j $(JOBS) --target juxocfg package_documents
	cd build/release && cpack -G DEB

clean: ## removes build/, the demo directory's edits with it
	rm -rf build

help: ## this list
	@sed -n 's/^\([a-z0-9-]*\):.*## \(.*\)/\1\t\2/p' $(firstword $(MAKEFILE_LIST)) | \
		awk -F '\t' '{ printf "make %-16s %s\n", $$1, $$2 }'
