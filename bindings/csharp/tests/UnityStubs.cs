// The one Unity type the binding names when built inside Unity. Defining it
// here lets the test compile the binding exactly as Unity does (with
// UNITY_5_3_OR_NEWER); outside IL2CPP the attribute has no effect.
using System;

namespace AOT
{
    [AttributeUsage(AttributeTargets.Method)]
    public sealed class MonoPInvokeCallbackAttribute : Attribute
    {
        public MonoPInvokeCallbackAttribute(Type type)
        {
        }
    }
}
