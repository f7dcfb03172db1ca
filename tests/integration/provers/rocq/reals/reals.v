(* Test stand-in for mathcomp.reals.reals, which Debian bookworm does not ship: the name
   realType, as the real closed fields of MathComp 1.15. *)
From mathcomp Require Export ssralg ssrnum.

Notation realType := Num.RealField.type.
