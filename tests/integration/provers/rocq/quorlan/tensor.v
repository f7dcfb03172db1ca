(* Test stand-in for the tensor half of the Rocq support library: the names that generated
   modules use, as axioms. Only their types matter; nothing is proved with them. *)
From mathcomp Require Import ssreflect ssrbool ssrnat eqtype seq tuple fintype.

(* Nested tuples, so that [tuple ...] literals are tensors. *)
Fixpoint tensor (A : Type) (ds : seq nat) : Type :=
  match ds with
  | nil => A
  | d :: ds' => d.-tuple (tensor A ds')
  end.

(* The pointwise operations take any type: a tensor of rank 0 is its element, which unification
   cannot read back as a tensor. *)
Axiom addt : forall {T : Type}, T -> T -> T.
Axiom subt : forall {T : Type}, T -> T -> T.
Axiom mult : forall {T : Type}, T -> T -> T.
Axiom divt : forall {T : Type}, T -> T -> T.
Axiom oppt : forall {T : Type}, T -> T.
Axiom mint : forall {T : Type}, T -> T -> T.
Axiom maxt : forall {T : Type}, T -> T -> T.
(* The folds take their initial value first. *)
Axiom reduceAnd : forall {T : Type}, bool -> T -> bool.
Axiom reduceOr : forall {T : Type}, bool -> T -> bool.
Axiom reduceAdd : forall {A : Type} {ds : seq nat}, tensor A ds -> A.
Axiom reduceMul : forall {A : Type} {ds : seq nat}, tensor A ds -> A.
Axiom const : forall {A : Type} {ds : seq nat}, A -> tensor A ds.
(* A tensor of shape n :: ds is an n-tuple of tensors of shape ds. *)
Axiom stack : forall {T : Type} {n : nat}, n.-tuple T -> n.-tuple T.
Axiom foreach : forall {T : Type} {n : nat}, ('I_n -> T) -> n.-tuple T.

Declare Scope tensor_scope.
Delimit Scope tensor_scope with tensor.
Notation "x +%t y" := (addt x y) (at level 50, left associativity) : tensor_scope.
Notation "x -%t y" := (subt x y) (at level 50, left associativity) : tensor_scope.
Notation "x *%t y" := (mult x y) (at level 40, left associativity) : tensor_scope.
Notation "x /%t y" := (divt x y) (at level 40, left associativity) : tensor_scope.

Global Open Scope form_scope.
