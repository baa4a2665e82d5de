
scene s {
<PRE x>
[t] never
}
chapter c { }
