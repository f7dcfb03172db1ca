(* Test stand-in for the utilities half of the Rocq support library: the quantifiers and reduced
   comparisons that generated modules use, as axioms over booleans and propositions alike. *)
From mathcomp Require Import ssreflect ssrbool ssrnat seq fintype.
From quorlan Require Import tensor.

Axiom forallIndex : forall {n : nat} {B : Type}, ('I_n -> B) -> B.
Axiom existsIndex : forall {n : nat} {B : Type}, ('I_n -> B) -> B.
Axiom forallInList : forall {A B : Type}, (A -> B) -> seq A -> B.
Axiom existsInList : forall {A B : Type}, (A -> B) -> seq A -> B.

Axiom leRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
Axiom ltRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
Axiom geRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
Axiom gtRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
Axiom eqRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
Axiom neRatTensorReduced : forall {A : Type} {ds : seq nat}, tensor A ds -> tensor A ds -> bool.
