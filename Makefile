# Thin wrappers around CMake/CTest. See README.md.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test demo gui bench bench-cvode clean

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
	./$(BUILD_DIR)/bin/zymo run data/examples/enzyme_mechanism.zsm --end 20 --points 200 --output out/demo.csv --plot out/demo.png

gui: deps build
	./$(BUILD_DIR)/bin/zymoscope data/examples/pathway.zsm

bench: deps build
	./$(BUILD_DIR)/bin/zymo_bench
	./$(BUILD_DIR)/bin/zymo_gui_bench

# The CVODE baseline of compiled mode (installs libsundials-dev).
bench-cvode:
	bash scripts/install-deps.sh --bench
	cmake -S . -B $(BUILD_DIR)-cvode -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYMO_BUILD_TESTS=OFF -DZYMO_BENCH_CVODE=ON
	cmake --build $(BUILD_DIR)-cvode --target zymo_cvode_baseline -j $(JOBS)
	./$(BUILD_DIR)-cvode/bin/zymo_cvode_baseline

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-cvode out
