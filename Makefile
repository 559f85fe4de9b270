# Thin wrappers around CMake/CTest. See README.md.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)

.PHONY: all deps configure build test sanitize fuzz demo gui bench bench-cvode sbml-suite clean

all: build

deps:
	bash scripts/install-deps.sh

configure:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# ctest lists skipped tests without their reason: skipped_tests.py prints it.
test: deps build
	@rc=0; ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS) --output-junit ctest-results.xml || rc=$$?; \
	  python3 scripts/skipped_tests.py $(BUILD_DIR)/ctest-results.xml; exit $$rc

# The whole suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: deps
	cmake -S . -B $(BUILD_DIR)-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYMO_SANITIZE=ON -DZYMO_BUILD_BENCH=OFF
	cmake --build $(BUILD_DIR)-asan -j $(JOBS)
	@rc=0; ctest --test-dir $(BUILD_DIR)-asan --output-on-failure -j $(JOBS) --output-junit ctest-results.xml || rc=$$?; \
	  python3 scripts/skipped_tests.py $(BUILD_DIR)-asan/ctest-results.xml; exit $$rc

# libFuzzer over each reader (clang; installs it first): FUZZ_RUNS executions
# each, new inputs kept in $(BUILD_DIR)-fuzz/corpus, crashes in $(BUILD_DIR)-fuzz/crashes.
FUZZ_RUNS ?= 1000000
FUZZ_TARGETS ?= document expression version1 sbml workbook
fuzz:
	bash scripts/install-deps.sh --fuzz
	CC=clang CXX=clang++ cmake -S . -B $(BUILD_DIR)-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DZYMO_FUZZ=ON
	cmake --build $(BUILD_DIR)-fuzz -j $(JOBS)
	@for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(BUILD_DIR)-fuzz/corpus/$$t $(BUILD_DIR)-fuzz/crashes; \
	  echo "fuzz_$$t: $(FUZZ_RUNS) runs" >&2; \
	  ./$(BUILD_DIR)-fuzz/bin/fuzz_$$t -runs=$(FUZZ_RUNS) -max_len=8192 -timeout=10 -rss_limit_mb=2048 \
	    -print_final_stats=1 -artifact_prefix=$(BUILD_DIR)-fuzz/crashes/$$t- \
	    $(BUILD_DIR)-fuzz/corpus/$$t tests/data/corpus/$$t || exit 1; \
	done

demo: deps build
	@mkdir -p out
	./$(BUILD_DIR)/bin/zymo run data/examples/enzyme_mechanism.zsm --end 20 --points 200 --output out/demo.csv --plot out/demo.png

gui: deps build
	./$(BUILD_DIR)/bin/zymoscope data/examples/pathway.zsm

bench: deps build
	./$(BUILD_DIR)/bin/zymo_bench
	./$(BUILD_DIR)/bin/zymo_gui_bench

# The hand-written CVODE baseline of compiled mode.
bench-cvode: deps
	cmake -S . -B $(BUILD_DIR)-cvode -G Ninja -DCMAKE_BUILD_TYPE=Release -DZYMO_BUILD_TESTS=OFF -DZYMO_BENCH_CVODE=ON
	cmake --build $(BUILD_DIR)-cvode --target zymo_cvode_baseline -j $(JOBS)
	./$(BUILD_DIR)-cvode/bin/zymo_cvode_baseline

# The whole SBML Test Suite list beside the project (under 2 minutes on 2 cores):
# fails below the floor, then rewrites the pass counts by tag in docs/SBML.md.
SBML_SUITE ?= ../shared/sbml-test-suite
SBML_FLOOR ?= 1500
sbml-suite: deps build
	bash tests/sbml/run_sbml_suite.sh $(BUILD_DIR)/bin/zymo $(SBML_SUITE) $(SBML_FLOOR) $(SBML_SUITE)/all-cases.txt $(BUILD_DIR)/sbml-suite.tsv
	python3 scripts/sbml_tags.py $(BUILD_DIR)/sbml-suite.tsv $(SBML_SUITE)

clean:
	rm -rf $(BUILD_DIR) $(BUILD_DIR)-cvode $(BUILD_DIR)-asan $(BUILD_DIR)-fuzz out
