-- Test stand-in: the names live in Quorlan; this module only has to exist.
module Quorlan.Data.Tensor where
