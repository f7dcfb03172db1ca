-- Test stand-in for the support library that generated Agda modules import: it postulates the
-- names the integration cases use, with the fixities the generator assumes, so that Agda can
-- check how the modules are written (scoping, parsing, implicit arguments). It is a fixture, not
-- the support library: the types are loose on purpose and nothing is computed.
module Quorlan where

open import Agda.Builtin.FromNat public using (Number; fromNat)
open import Agda.Builtin.FromNeg public using (Negative; fromNeg)
open import Data.Bool public using (not; _∧_; _∨_)
open import Data.Bool using (Bool)
open import Data.Fin using (Fin)
open import Data.Integer using (ℤ)
open import Data.List.Base using ([]; _∷_) renaming (List to Lst)
open import Data.Nat using () renaming (ℕ to Nat)
open import Data.Rational using (ℚ)
open import Data.String using (String)
open import Data.Unit using (⊤; tt)
open import Data.Vec.Functional using (Vector)
import Data.Nat as N
import Data.Nat.Literals as NatLiterals
import Data.Rational.Literals as RatLiterals

-- Numerals: once `fromNat` is in scope every numeral goes through `Number`.
instance
  numberℕ : Number Nat
  numberℕ = NatLiterals.number
  numberℚ : Number ℚ
  numberℚ = RatLiterals.number
  negativeℚ : Negative ℚ
  negativeℚ = RatLiterals.negative
  unitInstance : ⊤
  unitInstance = tt

infixl 7 _/_
postulate
  _/_ : ℤ → Nat → ℚ

-- Only `_⊕_`: Agda finds `ℕ._*_` and the rest in Data.Nat, imported `as ℕ` by the modules.
module ℕ where
  infixl 6 _⊕_
  _⊕_ : Nat → Nat → Nat
  _⊕_ = N._+_

-- Tensors of dimensions `ds`: nested vectors, so that vector literals are tensors.
Tensor : Set → Lst Nat → Set
Tensor A [] = A
Tensor A (d ∷ ds) = Vector (Tensor A ds) d

infixl -1 _!_
_!_ : ∀ {A : Set} {n : Nat} → Vector A n → Fin n → A
v ! i = v i

-- The stacked tensors come as one vector literal of them.
stack : {A : Set} {n : Nat} → Vector A n → Tensor A (n ∷ [])
stack v = v

-- Tensor arithmetic, over any carrier.
module 𝕋 where
  infixl 6 _⊕_ _⊖_ _⊓_
  infixl 7 _*_ _÷_ _⊔_
  infix 8 -_
  postulate
    _⊕_ _⊖_ _*_ _÷_ _⊓_ _⊔_ : {A : Set} → A → A → A
    -_ : {A : Set} → A → A

infixr 4 _⇒_
infix 4 _≤ᵇ_ _<ᵇ_ _≥ᵇ_ _>ᵇ_ _≡ᵇ_ _≢ᵇ_
infix 4 _≤ᵇ∙_ _<ᵇ∙_ _≥ᵇ∙_ _>ᵇ∙_ _≡ᵇ∙_ _≢ᵇ∙_
infix 4 _≤_ _<_ _≥_ _>_ _≈_ _≉_
postulate
  _⇒_ : Bool → Bool → Bool
  _≤ᵇ_ _<ᵇ_ _≥ᵇ_ _>ᵇ_ _≡ᵇ_ _≢ᵇ_ : {A : Set} → A → A → Bool
  _≤ᵇ∙_ _<ᵇ∙_ _≥ᵇ∙_ _>ᵇ∙_ _≡ᵇ∙_ _≢ᵇ∙_ : {A : Set} → A → A → Bool
  _≤_ _<_ _≥_ _>_ _≈_ _≉_ : {A : Set} → A → A → Set

  reduceAnd reduceOr : {A : Set} → Bool → A → Bool
  reduceAdd reduceMul reduceMin reduceMax : {A : Set} → ℚ → A → ℚ
  constTensor : {A : Set} {ds : Lst Nat} → A → Lst Nat → Tensor A ds
  foreach : {A : Set} {n : Nat} → (Fin n → A) → Vector A n

  forallIndex existsIndex : {n : Nat} → (Fin n → Bool) → Bool
  foreachVector : {A : Set} {n : Nat} → (Fin n → A) → Vector A n
  foreachNary : {n : Nat} → (Fin n → Set) → Set

module List where
  postulate
    map : {A B : Set} → (A → B) → Lst A → Lst B
    foldr : {A B : Set} → (A → B → B) → B → Lst A → B
    all any : {A : Set} → (A → Bool) → Lst A → Bool

record Settings : Set where
  field
    cache : String

postulate
  checkSpecification : {A : Set} → Settings → A
