#!/usr/bin/python3
"""Writes the networks and datasets of the Marabou integration test into this folder.

The outputs are committed, so a test run never calls this script; run it again only after
changing a network here, and update the hand calculations with it.

Every weight and every data value is a dyadic fraction, exact in 32-bit floats, so the networks
compute exactly the functions written in the comments below, and every expected verdict follows
from those functions by the hand calculation next to them, not from any verifier's answer.

Needs Debian's python3-onnx and python3-numpy (scripts/setup --test installs them).
"""

import os
import struct

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper

HERE = os.path.dirname(os.path.abspath(__file__))


def dense_network(path, input_shape, layers):
    """Saves a feed-forward network: an optional reshape of the input to one dimension, then per
    layer a MatMul by W (given as rows = outputs), an Add of b and, where asked, a Relu."""
    nodes, initialisers = [], []
    current = "X"
    if len(input_shape) > 1:
        size = int(np.prod(input_shape))
        initialisers.append(numpy_helper.from_array(np.array([size], dtype=np.int64), "flat_shape"))
        nodes.append(helper.make_node("Reshape", ["X", "flat_shape"], ["flat"]))
        current = "flat"
    for i, (weights, bias, relu) in enumerate(layers):
        w = np.array(weights, dtype=np.float32)
        b = np.array(bias, dtype=np.float32)
        assert np.array_equal(w.astype(np.float64), np.array(weights, dtype=np.float64)), "weight not exact"
        assert np.array_equal(b.astype(np.float64), np.array(bias, dtype=np.float64)), "bias not exact"
        initialisers += [numpy_helper.from_array(np.ascontiguousarray(w.T), f"W{i}"),
                         numpy_helper.from_array(b, f"B{i}")]
        nodes.append(helper.make_node("MatMul", [current, f"W{i}"], [f"M{i}"]))
        last = i == len(layers) - 1
        added = "Y" if last and not relu else f"A{i}"
        nodes.append(helper.make_node("Add", [f"M{i}", f"B{i}"], [added]))
        current = added
        if relu:
            activated = "Y" if last else f"R{i}"
            nodes.append(helper.make_node("Relu", [current], [activated]))
            current = activated
    outputs = len(layers[-1][1])
    graph = helper.make_graph(
        nodes, os.path.splitext(os.path.basename(path))[0],
        [helper.make_tensor_value_info("X", TensorProto.FLOAT, list(input_shape))],
        [helper.make_tensor_value_info("Y", TensorProto.FLOAT, [outputs])],
        initialisers)
    model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)],
                              producer_name="quorlan-integration-tests")
    model.ir_version = 8
    onnx.checker.check_model(model)
    onnx.save(model, path)


def write_idx(path, array, type_code):
    """IDX file: two zero bytes, the type code, the rank, big-endian 32-bit dimensions, then the
    elements big-endian."""
    formats = {0x08: ">u1", 0x0E: ">f8"}
    data = np.asarray(array).astype(formats[type_code])
    with open(path, "wb") as out:
        out.write(bytes([0, 0, type_code, data.ndim]))
        out.write(struct.pack(">" + "I" * data.ndim, *data.shape))
        out.write(data.tobytes())


# ---- relu3.onnx: 3 inputs, one hidden ReLU layer of 4, 2 outputs --------------------------------
#
#   h0 = relu(x0)   h1 = relu(x1)   h2 = relu(x2)   h3 = relu(-x0)
#   y0 = h0 + h1 + h2                      (the sum of the positive parts)
#   y1 = h0 + h3 = |x0|
#
# Over the box -1 <= xi <= 1 every ReLU is unstable (its input ranges over [-1, 1]), and
#   y0 ranges over [0, 3] (3 at x = (1, 1, 1)), y1 over [0, 1] (1 at x0 = +-1),
#   y0 - y1 = relu(x1) + relu(x2) - relu(-x0) ranges over [-1, 2].
# Hence in relu3.qlx:
#   gapBounded   y0 - y1 < 2.5 holds everywhere (margin 0.5): verified.
#   sumBounded   y0 < 2.5 fails, e.g. at (1, 1, 1) where y0 = 3: a counterexample.
#   sharpPeak    y1 >= 0.75 and y0 <= 0.25 holds at (-1, 0, 0) (y1 = 1, y0 = 0): a witness.
#   eitherHigh   y0 >= 3.5 is impossible (max 3); y1 >= 0.9 holds at (1, 0, 0): a witness of the
#                second disjunct only.
#   bothBounded  y0 <= 3.25 always holds (max 3, margin 0.25); y1 < 0.5 fails at |x0| >= 0.5:
#                one query unsatisfiable, the other with a counterexample.
RELU3 = [
    ([[1, 0, 0], [0, 1, 0], [0, 0, 1], [-1, 0, 0]], [0, 0, 0, 0], True),
    ([[1, 1, 1, 0], [1, 0, 0, 1]], [0, 0], False),
]

# ---- twolayer.onnx: 2 inputs, hidden ReLU layers of 2 and 3, 2 outputs ---------------------------
#
#   a = relu(x0 - x1)   b = relu(x1 - x0)                (a + b = |x0 - x1|, a - b = x0 - x1)
#   c = relu(a + b - 0.5)   d = relu(a) = a   e = relu(b) = b
#   y0 = c = relu(|x0 - x1| - 0.5)
#   y1 = d - e = x0 - x1
#
# With t = x0 - x1 and the box 0 <= xi <= 1, t ranges over [-1, 1], y0 over [0, 0.5].
# Hence in eliminate.qlx:
#   sumReached   exists z with z == y1 + y0 and z >= 1.25: for t >= 0.5, z = 2t - 0.5, so
#                t >= 0.875 works (t = 1 at x = (1, 0) gives z = 1.5); z is bound by the equality.
#   betweenBounds exists z with y0 <= z, 0.25 <= z, z <= y1 and 2z <= y0 + 1: eliminating z leaves
#                max(y0, 0.25) <= min(y1, (y0 + 1) / 2); t = 0.5 gives y0 = 0, y1 = 0.5 and
#                z in [0.25, 0.5]; only inequalities bound z.
TWOLAYER = [
    ([[1, -1], [-1, 1]], [0, 0], True),
    ([[1, 1], [1, 0], [0, 1]], [-0.5, 0, 0], True),
    ([[1, 0, 0], [0, 1, -1]], [0, 0], False),
]

# ---- classifier.onnx: 28x28 image, one hidden ReLU layer of 10, 10 classes ----------------------
#
# Class c reads row c of the image (rows 0 to 9), each pixel with weight 1/32:
#   s_c = (1/32) * sum_j x[c][j]
#   h_c = relu(s_c + 1)     y_c = h_c - 1
# For images within 0.1 of pixels in [0, 1], s_c lies in [-0.0875, 0.9625], so every ReLU is
# active and y_c = s_c exactly: the network is linear on the boxes the property looks at.
#
# Over the box |x - image| <= eps (every pixel), the smallest value of y_l - y_c for l != c is
#   (1/32) * (sum of row l - sum of row c) of the image, minus eps * 56 / 32,
# reached when the 28 pixels of row l and the 28 of row c each move by eps against the label.
# images.idx, labels.idx and eps = 0.1 (so 56 * eps / 32 = 0.175):
#   image 0: row 0 all 1, the rest 0, label 0. y0 - yc = 28/32 - 0.175 = 0.7 > 0 for every c:
#            robust.
#   image 1: row 1 all 0.5, row 2 all 0.4375, the rest 0, label 1.
#            y1 - y2 = 28 * 0.0625 / 32 - 0.175 = 0.0546875 - 0.175 = -0.1203125 < 0: class 2
#            can overtake class 1, not robust. Against every other class c:
#            y1 - yc = 0.4375 - 0.175 = 0.2625 > 0.
# robustPerturbed states the same over image + pert with |pert| <= eps, and also keeps every pixel
# of image + pert in [0, 1]. That only shrinks the box: image 0 stays robust (its worst case moves
# row 0 down, inside [0, 1]); image 1's worst case moves row 1 to 0.4 and row 2 to 0.5375, inside
# [0, 1], so it stays not robust, against class 2 only.
CLASSIFIER_WEIGHTS = [[1 / 32 if pixel // 28 == c else 0 for pixel in range(784)] for c in range(10)]
CLASSIFIER = [
    (CLASSIFIER_WEIGHTS, [1] * 10, True),
    (np.eye(10).tolist(), [-1] * 10, False),
]


def images():
    data = np.zeros((2, 28, 28))
    data[0, 0, :] = 1
    data[1, 1, :] = 0.5
    data[1, 2, :] = 0.4375
    return data


def main():
    dense_network(os.path.join(HERE, "relu3.onnx"), [3], RELU3)
    dense_network(os.path.join(HERE, "twolayer.onnx"), [2], TWOLAYER)
    dense_network(os.path.join(HERE, "classifier.onnx"), [28, 28], CLASSIFIER)
    write_idx(os.path.join(HERE, "images.idx"), images(), 0x0E)
    write_idx(os.path.join(HERE, "labels.idx"), [0, 1], 0x08)


if __name__ == "__main__":
    main()
