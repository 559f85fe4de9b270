# Thin wrappers around CMake/CTest. See README.md.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo bench clean

all: build

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: deps build
	ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

demo: deps build
	@mkdir -p out
	./$(BUILD_DIR)/bin/zymo run data/examples/enzyme_mechanism.zsm --end 20 --points 200 --output out/demo.csv

bench: deps build
	./$(BUILD_DIR)/bin/zymo_bench

clean:
	rm -rf $(BUILD_DIR)
