# Entry points for newcomers and CI. Every target installs what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: setup setup-test build test demo bench fuzz clean
FUZZ_SECONDS ?= 60

setup:
	@bash scripts/setup

# The packages only the tests need (python3 with onnx and numpy, Agda and its standard library, Coq
# and MathComp) come in here, so that `make demo` and `make build` never install them.
setup-test:
	@bash scripts/setup --test

build: setup
	@if [ ! -f $(BUILD_DIR)/build.ninja ]; then \
	  cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release; fi
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The Marabou integration entry builds Marabou with as many jobs as the run has.
test: setup-test build
	cd $(BUILD_DIR) && QUORLAN_MARABOU_JOBS=$${QUORLAN_MARABOU_JOBS:-$(JOBS)} \
	  ctest --output-on-failure -j $(JOBS)

# Checks the robustness example in a scratch copy with its own library store, then lists its
# resources and properties. Then compiles the small robustness example to Marabou queries in
# $(BUILD_DIR)/demo/out, lists that folder and prints the first query. Last, compiles the small
# robustness example to VNNLib queries in $(BUILD_DIR)/demo/vnnlib, verifies them with the test
# verifier built with the project and validates the folder.
demo: build
	rm -rf $(BUILD_DIR)/demo && mkdir -p $(BUILD_DIR)/demo
	cp -r examples/robustness/. $(BUILD_DIR)/demo/
	cd $(BUILD_DIR)/demo && QUORLAN_PATH=$$PWD/home ../quorlan check -s spec.qlx
	@echo "The check of examples/robustness/spec.qlx passed."
	cd $(BUILD_DIR)/demo && QUORLAN_PATH=$$PWD/home ../quorlan list resources -s spec.qlx
	cd $(BUILD_DIR)/demo && QUORLAN_PATH=$$PWD/home ../quorlan list properties -s spec.qlx
	mkdir -p $(BUILD_DIR)/demo/small-robustness
	cp -r examples/small-robustness/. $(BUILD_DIR)/demo/small-robustness/
	cd $(BUILD_DIR)/demo/small-robustness && QUORLAN_PATH=$$PWD/../home ../../quorlan compile -s spec.qlx \
	  -t MarabouQueries -n classifier:classifier.onnx -d images:images.idx -d labels:labels.idx \
	  -p epsilon:0.1 -o ../out
	ls -A $(BUILD_DIR)/demo/out
	@cat '$(BUILD_DIR)/demo/out/robust!0-query1.txt' && echo
	cd $(BUILD_DIR)/demo/small-robustness && QUORLAN_PATH=$$PWD/../home ../../quorlan compile -s spec.qlx \
	  -t VNNLibQueries -n classifier:classifier.tnet -d images:images.idx -d labels:labels.idx \
	  -p epsilon:0.1 -o ../vnnlib
	cd $(BUILD_DIR)/demo/small-robustness && QUORLAN_PATH=$$PWD/../home ../../quorlan verify -s ../vnnlib \
	  -v TestVerifier -l ../../test-verifier/testVerifier
	cd $(BUILD_DIR)/demo/small-robustness && QUORLAN_PATH=$$PWD/../home ../../quorlan validate -c ../vnnlib

# Runs every benchmark of bench/ with its figures; see bench/README.md.
bench: build
	$(BUILD_DIR)/quorlan-bench

# Builds the fuzz targets with clang (installed when missing) in build-fuzz/ and runs each for
# FUZZ_SECONDS on all cores; see fuzz/README.md.
fuzz:
	FUZZ_SECONDS=$(FUZZ_SECONDS) FUZZ_JOBS=$(JOBS) bash fuzz/run

clean:
	rm -rf $(BUILD_DIR)
